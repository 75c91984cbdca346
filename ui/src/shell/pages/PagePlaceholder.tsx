/** Stands in for a page until its feature lands; shows only the page's own title and subtitle. */
export function PagePlaceholder({ title, subtitle }: { title: string; subtitle: string }) {
  return (
    <section className="p-8">
      <h1 className="text-2xl font-bold">{title}</h1>
      <p className="mt-1 text-sm text-muted-foreground">{subtitle}</p>
    </section>
  );
}
