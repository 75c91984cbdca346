// What every auth form accepts as an e-mail address. It lives apart from the zod schemas because
// the sign-in form comes with the first script and checks its two fields without zod.
export const EMAIL_PATTERN = /^(?:[A-Za-z0-9_'+-]+\.)*[A-Za-z0-9_'+-]*[A-Za-z0-9_+-]@(?:[A-Za-z0-9][A-Za-z0-9-]*\.)+[A-Za-z]{2,}$/;

export const EMAIL_REQUIRED = 'E-mail é obrigatório';
export const EMAIL_INVALID = 'E-mail inválido';
