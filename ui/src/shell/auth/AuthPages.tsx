// The four public screens, shown without the main frame. Their forms come with the sign-in
// feature; until then each shows its heading only.

function AuthPlaceholder({ heading, line }: { heading: string; line: string }) {
  return (
    <main className="flex min-h-screen items-center justify-center p-6">
      <section className="w-full max-w-[440px] rounded-lg border bg-card p-8 text-card-foreground">
        <h1 className="text-xl font-bold">{heading}</h1>
        <p className="mt-1 text-sm text-muted-foreground">{line}</p>
      </section>
    </main>
  );
}

export function LoginPage() {
  return (
    <AuthPlaceholder
      heading="Bem-vindo de volta"
      line="Entre com suas credenciais para acessar o sistema"
    />
  );
}

export function RegisterPage() {
  return <AuthPlaceholder heading="Criar sua conta" line="Informe seus dados para criar sua conta" />;
}

export function PasswordRecoveryPage() {
  return (
    <AuthPlaceholder
      heading="Recuperar senha"
      line="Informe seu e-mail para receber o código de recuperação"
    />
  );
}

export function ResetPasswordPage() {
  return <AuthPlaceholder heading="Redefinir senha" line="Digite sua nova senha abaixo" />;
}
