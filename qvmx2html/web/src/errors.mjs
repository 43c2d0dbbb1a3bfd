// Damage found in a page's model data: shown to the reader as "damaged", never as a crash.
export class PayloadError extends Error {}
