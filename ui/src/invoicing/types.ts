/** The fields of a service order that the invoicing page reads; amounts as decimal text or numbers. */
export type Amount = number | string | null | undefined;

export interface InvoicingOrder {
  id: number;
  identifierNumber?: string | null;
  number?: string | null;
  customer?: string | null;
  contact?: { phone?: string | null } | null;
  customerAddress?: {
    addressLine1?: string | null;
    number?: string | null;
    neighborhood?: string | null;
    city?: string | null;
    state?: string | null;
    zipCode?: string | null;
  } | null;
  value?: Amount;
  offsetValue?: Amount;
  totalValue?: Amount;
  finishDate?: string | null;
  isInvoiced?: boolean | null;
}

/** The server's summary of a month; missing figures count as 0. */
export interface InvoicingReport {
  totalOS?: number;
  invoicedOS?: number;
  totalValue?: Amount;
  netValue?: Amount;
  totalExpenses?: Amount;
}
