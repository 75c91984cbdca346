import { Tag } from 'lucide-react';
import { Badge } from '../../shell/controls';
import { fillUnderWhite } from '../../shell/theme/contrast';
import { deadlineBadge, outlinedBadgeStyle, shownTypology, statusColor, type ServiceOrder } from '../../shell/records';

const NO_TYPOLOGY_COLOR = '#6B7280';
const PAUSED_COLOR = '#F97316';

/** The order's typology, status, deadline state and a paused deadline, as badges. */
export function DetailsBadges({ os }: { os: ServiceOrder }) {
  const typology = shownTypology(os);
  const deadline = os.status !== 'Vencida' ? deadlineBadge(os.deadlineStatus) : null;
  return (
    <div className="flex flex-wrap gap-2" data-testid="details-badges">
      {typology && (
        <Badge
          style={{
            backgroundColor: fillUnderWhite(typology.colorHex || NO_TYPOLOGY_COLOR),
            borderColor: 'transparent',
            color: '#FFFFFF',
          }}
        >
          <Tag className="size-3" aria-hidden />
          {typology.code}
        </Badge>
      )}
      {os.status && <Badge style={outlinedBadgeStyle(statusColor(os.status))}>{os.status}</Badge>}
      {deadline && <Badge style={outlinedBadgeStyle(deadline.color)}>{deadline.label}</Badge>}
      {Boolean(os.deadlinePausedAt) && <Badge style={{ borderColor: PAUSED_COLOR, color: PAUSED_COLOR }}>Prazo Pausado</Badge>}
    </div>
  );
}
