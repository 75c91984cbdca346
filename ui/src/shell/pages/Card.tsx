/** The framed blocks the settings page and the dashboard are made of. */
import type { ReactNode } from 'react';

export function Card({ children, className = '', ...rest }: { children: ReactNode; className?: string; 'aria-labelledby'?: string }) {
  return (
    <section {...rest} className={`rounded-lg border bg-card text-card-foreground shadow-sm ${className}`}>
      {children}
    </section>
  );
}

/** Title (with its icon before it) and an optional muted description. */
export function CardHeader({
  title,
  icon,
  description,
  titleId,
}: {
  title: ReactNode;
  icon?: ReactNode;
  description?: ReactNode;
  titleId?: string;
}) {
  return (
    <div className="flex flex-col gap-1.5 p-6 pb-4">
      <h2 id={titleId} className="flex items-center gap-2 text-lg font-semibold leading-none">
        {icon}
        {title}
      </h2>
      {description && <p className="text-sm text-muted-foreground">{description}</p>}
    </div>
  );
}
