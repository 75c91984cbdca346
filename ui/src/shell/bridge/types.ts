// Records as the native commands exchange them (snake_case on the native side).

export interface FolderData {
  typology_code: string;
  city: string;
  neighborhood: string;
  street: string;
}

export interface FolderStructure {
  base_path: string;
  os_path: string;
  documentos_siopi_path: string;
  fotos_vistoria_path: string;
  laudo_path: string;
}

export interface ScannedOsFolder {
  identifier: string;
  os_path: string;
}

export interface MergeMoveResult {
  moved: number;
  conflicts: string[];
  errors: string[];
}

// The same records as the screens use them.

/** What a screen knows about a service order's place; any part may be missing. */
export interface OSFolderData {
  typologyCode?: string | null;
  city?: string | null;
  neighborhood?: string | null;
  street?: string | null;
}

export interface OSFolderStructure {
  basePath: string;
  osPath: string;
  documentosSiopiPath: string;
  fotosVistoriaPath: string;
  laudoPath: string;
}

export interface ScannedOSFolder {
  identifier: string;
  osPath: string;
}
