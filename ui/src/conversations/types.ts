/** One text, as the server sends it. */
export type Message = {
  readonly id: string;
  /** "incoming" or "outgoing". */
  readonly type: string;
  /** "pending", "sent", "delivered", "failed", "unconfirmed", "received", or another value. */
  readonly status: string;
  /** The other party; a value that begins with "[" is a hidden number. */
  readonly phoneNumber: string;
  readonly message: string;
  readonly isE2EEncrypted: boolean;
  readonly deviceId: string;
  readonly deviceName?: string;
  readonly subscriptionId?: number;
  readonly createdAt: string;
  readonly receivedAt?: string;
  readonly errorMessage?: string;
};

/** One page of GET /messages: its texts newest first, and whether an older page exists. */
export type MessagesPage = {
  readonly data: readonly Message[];
  readonly hasMore: boolean;
  readonly page: number;
};

/** The texts with one number, as the list shows them. */
export type Conversation = {
  readonly number: string;
  /** The newest loaded text with this number. */
  readonly last: Message;
  readonly hidden: boolean;
  /** The latest time of an incoming text with this number, when there is one. */
  readonly lastIncomingAt?: string;
};
