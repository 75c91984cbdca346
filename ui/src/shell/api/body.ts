/** An optional text field as a request body takes it: an empty text is sent as absent (left out). */
export function optionalText(value: string | null | undefined): string | undefined {
  return value === undefined || value === null || value === '' ? undefined : value;
}
