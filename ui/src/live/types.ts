/** The live connection's state as the UI shows it. */
export type LiveState = "connecting" | "online" | "offline";

/** A phone's online state, as the server sends it in `device_status`; read as it came. */
export type PhoneStatus = {
  clientId?: unknown;
  isOnline?: unknown;
  lastSeenAt?: unknown;
};

/** A received text, as the live connection reports it. */
export type IncomingText = {
  from: string;
  text: string;
  encrypted: boolean;
};

/** What a received text is handed on with. */
export type IncomingContext = {
  /** The number of the conversation on screen when the text arrived, or null. */
  activeThread: string | null;
  /** Aborted when the connection that brought the text is closed (the session ended). */
  signal: AbortSignal;
};

/** Tells the user about a received text, deciding at once; a failure is ignored. */
export type IncomingTextHandler = (text: IncomingText, context: IncomingContext) => unknown;

/** What the live connection reports to. */
export type LiveHandlers = {
  onState(state: LiveState): void;
  onPhoneStatus(status: PhoneStatus): void;
  /** The list of phones may have changed. */
  onPhonesChanged(): void;
  /** Texts may have changed. */
  onMessagesChanged(): void;
  onIncoming(text: IncomingText): void;
  /** The session ended while a token was being fetched. */
  onSignedOut(): void;
};

/** The payload of `send_sms`, keys in this order. */
export type SendRequest = {
  deviceId: string;
  phoneNumber: string;
  message: string;
  isE2EEncrypted?: true;
  encryptedPayload?: string;
  subscriptionId?: number;
};

export type SendResult = { outcome: "sent" | "queued" | "no-answer" };

/** Yields an access token; `force` asks for a fresh one. Fails with an ApiError. */
export type TokenSource = (force: boolean) => Promise<string>;

/** The handle of one live connection. */
export type LiveConnection = {
  send(request: SendRequest): Promise<SendResult>;
  close(): void;
};
