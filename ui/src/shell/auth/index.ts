export { AuthFrame, type AuthFrameProps } from './AuthFrame';
export { LoginPage } from './LoginPage';
export { PasswordRecoveryPage } from './PasswordRecoveryPage';
export { RegisterPage } from './RegisterPage';
export { ResetPasswordPage } from './ResetPasswordPage';
export { PASSWORD_RULES, type PasswordRule } from './passwordRules';
