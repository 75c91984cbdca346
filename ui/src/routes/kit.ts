// The routes screens' building blocks; the one place that names where the shared controls live.
export {
  Badge,
  Button,
  Field,
  LazyDialog,
  lazyNamed,
  Modal,
  SelectInput,
  Spinner,
  TextArea,
  TextInput,
  buttonClass,
  controlClass,
} from '../shell/controls';
