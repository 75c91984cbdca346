import { Folder, FolderInput, FolderOpen, MessageSquare, RefreshCw, Save } from 'lucide-react';
import { Button, Spinner, controlClass, Tip } from '../shell/controls';
import { Card, CardHeader } from '../shell/pages/Card';
import { UpdatesSection } from '../shell/updater/UpdatesSection';
import { BackupCard } from './BackupCard';
import type { SystemForm } from './forms';

export const WHATSAPP_PLACEHOLDER =
  'Olá! Aqui é {NOME_RT}, responsável técnico da {EMPRESA}. Estamos entrando em contato em razão da Ordem de Serviço referente ao cliente {NOME_CLIENTE}. Gostaríamos de confirmar a visita técnica agendada para o dia {DATA} às {HORARIO}. Por favor, confirme se esta data e horário são convenientes para você. Endereço: {ENDERECO}. Atenciosamente, {EMPRESA}';

export const WHATSAPP_VARIABLES = '{NOME_RT}, {EMPRESA}, {NOME_CLIENTE}, {DATA}, {HORARIO}, {ENDERECO}';

export interface SystemTabProps {
  form: SystemForm;
  onChange(form: SystemForm): void;
  saving: boolean;
  migrating: boolean;
  onSave(): void;
  onPickFolder(): void;
  onSync(): void;
  onMigrate(): void;
}

/** Tab "Sistema": the base folder with its two folder actions, and the default WhatsApp message. */
export function SystemTab({ form, onChange, saving, migrating, onSave, onPickFolder, onSync, onMigrate }: SystemTabProps) {
  return (
    <div className="flex flex-col gap-6">
      <Card>
        <CardHeader
          title="Pastas de OS"
          icon={<FolderOpen className="size-5" aria-hidden />}
          description="Configure o caminho base para criação das pastas das Ordens de Serviço."
        />
        <div className="flex flex-col gap-4 px-6 pb-6">
          <div className="flex flex-col gap-1.5">
            <label htmlFor="defaultOsPath" className="text-sm font-medium">
              Caminho base
            </label>
            <div className="flex gap-2">
              <input
                id="defaultOsPath"
                className={controlClass}
                placeholder="Selecione uma pasta..."
                value={form.defaultOsPath}
                onChange={(e) => onChange({ ...form, defaultOsPath: e.target.value })}
              />
              <Tip label="Selecionar pasta">
                <Button variant="outline" className="shrink-0 px-3" aria-label="Selecionar pasta" onClick={onPickFolder}>
                  <Folder className="size-4" aria-hidden />
                </Button>
              </Tip>
            </div>
          </div>
          <div className="flex flex-wrap gap-2">
            <Button variant="outline" disabled={migrating} onClick={onSync}>
              <RefreshCw className="size-4" aria-hidden />
              Sincronizar Pastas
            </Button>
            <Button variant="outline" disabled={migrating} onClick={onMigrate}>
              {migrating ? <Spinner className="size-4" /> : <FolderInput className="size-4" aria-hidden />}
              {migrating ? 'Migrando...' : 'Migrar pasta base'}
            </Button>
          </div>
          <p className="text-xs text-muted-foreground">
            <strong>"Migrar pasta base"</strong> move o conteúdo de uma pasta antiga para o caminho base configurado acima, sem sobrescrever
            arquivos que já existirem no destino.
          </p>
        </div>
      </Card>

      <Card>
        <CardHeader
          title="Mensagem WhatsApp"
          icon={<MessageSquare className="size-5" aria-hidden />}
          description="Configure a mensagem padrão enviada aos clientes nas rotas."
        />
        <div className="flex flex-col gap-1.5 px-6 pb-6">
          <label htmlFor="whatsappMessage" className="text-sm font-medium">
            Mensagem padrão
          </label>
          <textarea
            id="whatsappMessage"
            className="min-h-[120px] w-full rounded-md border border-input bg-background px-3 py-2 text-sm placeholder:text-muted-foreground focus-visible:ring-2 focus-visible:ring-ring focus-visible:outline-none"
            placeholder={WHATSAPP_PLACEHOLDER}
            value={form.whatsappMessage}
            onChange={(e) => onChange({ ...form, whatsappMessage: e.target.value })}
          />
          <p className="text-xs text-muted-foreground">
            Variáveis disponíveis: <code>{WHATSAPP_VARIABLES}</code>
          </p>
        </div>
      </Card>

      <BackupCard />

      <UpdatesSection />

      <div className="flex justify-end">
        <Button disabled={saving} onClick={onSave}>
          {saving ? <Spinner className="size-4" /> : <Save className="size-4" aria-hidden />}
          {saving ? 'Salvando...' : 'Salvar Preferências'}
        </Button>
      </div>
    </div>
  );
}
