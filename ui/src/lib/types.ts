// Records exchanged with the native core, in their JSON form.

export type ClipKind = "text" | "image" | "file";

export interface Clip {
  id: number;
  kind: ClipKind;
  text: string;
  truncated: boolean;
  rich: boolean;
  width: number | null;
  height: number | null;
  byteSize: number | null;
  filePaths: string[];
  sourceApp: string | null;
  sourceBundle: string | null;
  copiedAt: number;
  masked: string | null;
  linkTitle: string | null;
  linkImage: boolean;
  ocrText: string | null;
}

export interface Settings {
  shortcut: string;
  launchAtLogin: boolean;
  autoPaste: boolean;
  captureImages: boolean;
  showPreview: boolean;
  historyLimit: number;
  copyScreenshots: boolean;
  linkPreviews: boolean;
  recognizeText: boolean;
  maskSensitive: boolean;
  showInScreenSharing: boolean;
}

export type ClipClass = "text" | "rich" | "image" | "file" | "link" | "email" | "color";

export type PickAction = "default" | "plain" | "copy";
