/** A service order's position: links to outside map services and an embedded map. */
import * as Dialog from '@radix-ui/react-dialog';
import { ExternalLink, MapPin } from 'lucide-react';
import { buttonClass, DialogCloseButton } from '../../shell/controls';
import { coordinateText, locationLinks, locationPoint, type LocationRequest } from './detailsRules';

export interface LocationDialogProps {
  /** The location to show; null keeps the dialog closed. */
  request: LocationRequest | null;
  onClose(): void;
}

export function LocationDialog({ request, onClose }: LocationDialogProps) {
  const point = request ? locationPoint(request) : null;
  const links = point ? locationLinks(point) : null;
  return (
    <Dialog.Root
      open={request !== null}
      onOpenChange={(open) => {
        if (!open) onClose();
      }}
    >
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/70" />
        <Dialog.Content
          aria-describedby={undefined}
          className="fixed top-1/2 left-1/2 z-50 flex max-h-[90vh] w-[calc(100%-2rem)] max-w-2xl -translate-x-1/2 -translate-y-1/2 flex-col gap-4 overflow-y-auto rounded-lg border bg-card p-6 text-card-foreground shadow-lg"
        >
          <Dialog.Title className="flex items-center gap-2 text-lg font-semibold">
            <MapPin className="size-5 text-primary" aria-hidden />
            Localização
          </Dialog.Title>
          {!point || !links ? (
            <p className="text-sm text-muted-foreground">Localização não disponível</p>
          ) : (
            <>
              {request?.address && <p className="rounded-md bg-muted p-3 text-sm">{request.address}</p>}
              <div className="flex flex-wrap gap-2">
                <a className={buttonClass.outline} href={links.googleMaps} target="_blank" rel="noopener noreferrer">
                  <ExternalLink className="size-4" aria-hidden />
                  Google Maps
                </a>
                <a className={buttonClass.outline} href={links.appleMaps} target="_blank" rel="noopener noreferrer">
                  <ExternalLink className="size-4" aria-hidden />
                  Apple Maps
                </a>
              </div>
              <dl className="grid grid-cols-2 gap-2 rounded-md border p-3 text-sm">
                <div>
                  <dt className="text-xs text-muted-foreground">Latitude</dt>
                  <dd className="font-mono">{coordinateText(point.lat)}</dd>
                </div>
                <div>
                  <dt className="text-xs text-muted-foreground">Longitude</dt>
                  <dd className="font-mono">{coordinateText(point.lng)}</dd>
                </div>
              </dl>
              <iframe title="Mapa de localização" src={links.embed} className="h-[300px] w-full rounded-md border" loading="lazy" />
            </>
          )}
          <DialogCloseButton />
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
