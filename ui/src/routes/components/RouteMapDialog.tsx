import L from 'leaflet';
import 'leaflet/dist/leaflet.css';
import { useEffect, useRef } from 'react';
import { openExternal } from '../../shell/bridge';
import { config } from '../../shell/config';
import { Button, Modal } from '../kit';
import { routeMapLines, routeMapPoints, type MapPoint } from '../mapPoints';
import type { Route } from '../types';

/** The map is built this long after opening, once the dialog has its size. */
const BUILD_DELAY_MS = 100;

function markerIcon(number: number, color: string): L.DivIcon {
  const html = document.createElement('div');
  html.textContent = String(number);
  html.setAttribute(
    'style',
    `width:28px;height:28px;border-radius:50%;background:${color};border:2px solid #FFFFFF;` +
      'box-shadow:0 2px 4px rgba(0,0,0,0.3);color:#FFFFFF;font-weight:bold;font-size:12px;' +
      'display:flex;align-items:center;justify-content:center;box-sizing:border-box;',
  );
  return L.divIcon({ html, className: 'route-map-marker', iconSize: [28, 28], iconAnchor: [14, 14] });
}

function popupContent(label: string): HTMLElement {
  // Built as a text node: a customer's name is shown as typed, never read as markup.
  const strong = document.createElement('strong');
  strong.textContent = label;
  return strong;
}

function buildMap(element: HTMLElement, route: Route, points: readonly MapPoint[]): L.Map {
  // No animations: the dialog may close while a zoom is still running, and leaflet then reads
  // positions of panes that are already gone.
  const map = L.map(element, { zoomAnimation: false, fadeAnimation: false, markerZoomAnimation: false }).setView(
    [points[0]!.latitude, points[0]!.longitude],
    13,
  );
  L.tileLayer(config.mapTileUrlTemplate, { attribution: '&copy; OpenStreetMap' }).addTo(map);
  for (const line of routeMapLines(route, points)) {
    L.polyline(line.positions, {
      color: line.color,
      weight: line.weight,
      opacity: line.opacity,
      ...(line.dashArray ? { dashArray: line.dashArray } : {}),
    }).addTo(map);
  }
  points.forEach((p, i) => {
    L.marker([p.latitude, p.longitude], { icon: markerIcon(i + 1, p.color), title: p.label })
      .bindPopup(popupContent(p.label))
      .addTo(map);
  });
  map.fitBounds(L.latLngBounds(points.map((p) => [p.latitude, p.longitude] as [number, number])), { padding: [50, 50] });
  return map;
}

export function RouteMapDialog({ open, route, onClose }: { open: boolean; route: Route | undefined; onClose(): void }) {
  const container = useRef<HTMLDivElement | null>(null);
  const map = useRef<L.Map | null>(null);
  const points = route ? routeMapPoints(route) : [];

  useEffect(() => {
    if (!open || !route || points.length === 0) return;
    const timer = setTimeout(() => {
      try {
        map.current?.remove();
        map.current = null;
        if (container.current) map.current = buildMap(container.current, route, points);
      } catch (error) {
        console.error('Erro ao montar o mapa:', error);
      }
    }, BUILD_DELAY_MS);
    return () => {
      clearTimeout(timer);
      map.current?.remove();
      map.current = null;
    };
    // Rebuilt when the dialog opens or the route changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, route]);

  return (
    <Modal open={open} onOpenChange={(next) => !next && onClose()} title="Ver Trajeto" className="max-w-3xl">
      {points.length === 0 ? (
        <p className="py-8 text-center text-sm text-muted-foreground">Coordenadas não disponíveis</p>
      ) : (
        <>
          <ol className="flex max-h-32 flex-col gap-1 overflow-y-auto" aria-label="Legenda">
            {points.map((p, i) => (
              <li key={i} className="flex items-center gap-2 text-sm" data-legend-point={i + 1}>
                <span
                  className="flex size-6 items-center justify-center rounded-full text-xs font-bold text-white"
                  style={{ backgroundColor: p.color }}
                  data-color={p.color}
                >
                  {i + 1}
                </span>
                <span>{p.label}</span>
              </li>
            ))}
          </ol>
          <div ref={container} data-testid="route-map" style={{ height: 400, width: '100%' }} />
          <Button className="w-full" onClick={() => void openExternal(route?.googleMapsUrl ?? '')}>
            Abrir no Google Maps
          </Button>
        </>
      )}
    </Modal>
  );
}
