/** The route record as the screens read and write it. */

export type Decimalish = string | number | null | undefined;

export interface RouteAddress {
  addressLine1?: string | null;
  number?: string | null;
  neighborhood?: string | null;
  city?: string | null;
  state?: string | null;
  zipCode?: string | null;
  latitude?: string | number | null;
  longitude?: string | number | null;
}

/** The service order nested in a stop (only what the route screens read). */
export interface StopServiceOrder {
  id?: number;
  customer?: string | null;
  customerName?: string | null;
  identifierNumber?: string | null;
  number?: string | null;
  status?: string | null;
  latitude?: Decimalish;
  longitude?: Decimalish;
  customerPhone?: string | null;
  contactPhone?: string | null;
  contact?: { name?: string | null; phone?: string | null; whatsapp?: string | null } | null;
  customerAddress?: RouteAddress | null;
  typology?: unknown;
  [field: string]: unknown;
}

export interface RouteStop {
  id?: number;
  serviceOrderId?: number;
  sequence?: number;
  confirmed?: boolean;
  plannedVisitTime?: string | null;
  plannedVisitDate?: string | null;
  latitude?: Decimalish;
  longitude?: Decimalish;
  customer?: string | null;
  customerName?: string | null;
  identifierNumber?: string | null;
  number?: string | null;
  status?: string | null;
  contactPhone?: string | null;
  customerPhone?: string | null;
  serviceOrder?: StopServiceOrder | null;
  [field: string]: unknown;
}

export interface Route {
  id: number;
  status?: string;
  routeDate?: string;
  startDate?: string;
  startTime?: string | null;
  endTime?: string | null;
  visitDurationMinutes?: number | null;
  vehiclePlate?: string | null;
  routeDescription?: string | null;
  startAddress?: RouteAddress | null;
  estimatedKm?: number | string | null;
  osCount?: number;
  routeServiceOrders?: RouteStop[];
  serviceOrders?: RouteStop[];
  routeGeometry?: { coordinates?: [number, number][] } | null;
  googleMapsUrl?: string | null;
  /** Where the server's plan took its travel figures: the routing engine, or the straight line (none set up, or it failed). */
  travelModel?: 'engine' | 'straightLine' | 'straightLineFallback' | null;
  [field: string]: unknown;
}

export interface RoutePayload {
  startDate: string;
  startTime: string;
  endTime: string;
  visitDurationMinutes: number;
  vehiclePlate: string | null;
  routeDescription: string | null;
  startAddress?: RouteAddress;
  useUserAddress: boolean;
  serviceOrderIds: number[];
  optimizedOrder: true;
}

/** A service order as the picker reads it from the service-order list. */
export interface PickerOrder {
  id: number;
  number?: string | null;
  identifierNumber?: string | null;
  customer?: string | null;
  status?: string | null;
  receiveDate?: string | null;
  routeId?: number | null;
  latitude?: Decimalish;
  longitude?: Decimalish;
  customerAddress?: RouteAddress | null;
  [field: string]: unknown;
}
