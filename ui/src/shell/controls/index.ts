export { ConfirmDialog, type ConfirmDialogProps } from './ConfirmDialog';
export { DatePicker, type DatePickerProps } from './DatePicker';
export { TimePicker, parseTime, type TimePickerProps } from './TimePicker';
export { calendarWeeks, monthTitle, WEEKDAY_HEADERS } from './calendar';
export {
  Badge,
  Button,
  buttonClass,
  controlClass,
  controlLookClass,
  errorTextClass,
  Field,
  SelectInput,
  Spinner,
  SubmitButton,
  TextArea,
  TextInput,
} from './kit';
export { DialogCloseButton, Modal } from './Modal';
export { Tip } from './Tip';
export { DialogFallback, LazyDialog, LazyPage, lazyNamed, PageFallback, preloadLazyComponents } from './lazy';
