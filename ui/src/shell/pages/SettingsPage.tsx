import * as Tabs from '@radix-ui/react-tabs';
import { ListTree } from 'lucide-react';
import { TypologiesScreen } from '../../service-orders/typologies';
import { PagePlaceholder } from './PagePlaceholder';

// Only the "Tipologias" tab exists so far; "Sistema" and "Usuário" come with the settings page itself.
export function SettingsPage() {
  return (
    <div className="mx-auto flex max-w-4xl flex-col">
      <PagePlaceholder title="Configurações" subtitle="Ajuste suas preferências." />
      <Tabs.Root defaultValue="typologies" className="flex flex-col gap-4 px-8">
        <Tabs.List className="grid grid-cols-1 gap-1 rounded-md bg-muted p-1">
          <Tabs.Trigger
            value="typologies"
            className="inline-flex items-center justify-center gap-2 rounded-sm px-3 py-1.5 text-sm font-medium data-[state=active]:bg-background"
          >
            <ListTree className="size-4" aria-hidden />
            Tipologias
          </Tabs.Trigger>
        </Tabs.List>
        <Tabs.Content value="typologies">
          <TypologiesScreen />
        </Tabs.Content>
      </Tabs.Root>
    </div>
  );
}
