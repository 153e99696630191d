// The simulated phones: they go online and offline, take the texts the
// dashboard sends (holding them while offline), open sealed texts with their
// private keys, report each text's delivery step by step, and receive texts.
//
// Events reach the accounts through `live` (see live.js); every change is
// made to the same data the REST interface serves.

import { text } from './i18n.js';
import { EnvelopeError, ENVELOPE_VERSION, openEnvelope } from './envelope.js';
import { phoneKeyPair } from './keys.js';
import { compareNewestFirst, ENCRYPTED_PLACEHOLDER, HIDDEN_NUMBER, messageId } from './seed.js';

export const DEFAULT_DELIVERY_DELAY_MS = 800;
export const UNLINKED = 'DASHBOARD_UNLINKED';

const PHONE_CANNOT_OPEN = "The phone can't open sealed texts.";
const ENVELOPE_BROKEN = "The phone couldn't open the sealed text.";
const WRONG_RECIPIENT = 'The sealed text names another recipient.';

/** A refusal the caller can show: `status` for the control interface, `message` for people. */
export class Refusal extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

function isText(value) {
  return typeof value === 'string' && value.trim() !== '';
}

function isTimestamp(value) {
  return typeof value === 'string' && !Number.isNaN(Date.parse(value));
}

export class Phones {
  #ctx;
  #live = null;
  #defaultDelay;
  /** pending timers of delivery steps */
  #timers = new Set();
  /** phone id -> [{ userId, recordId, request }] held while the phone is offline */
  #held = new Map();
  /** counts resets, so that work begun before one stops */
  #generation = 0;

  constructor(ctx, { deliveryDelayMs = DEFAULT_DELIVERY_DELAY_MS } = {}) {
    this.#ctx = ctx;
    this.#defaultDelay = deliveryDelayMs;
    this.deliveryDelayMs = deliveryDelayMs;
  }

  /** Where events go: an object with toAccount(userId, event, payload). */
  connect(live) {
    this.#live = live;
  }

  /** Forgets held texts and pending steps; the delay goes back to its default. */
  reset() {
    for (const timer of this.#timers) clearTimeout(timer);
    this.#timers.clear();
    this.#held.clear();
    this.#generation += 1;
    this.deliveryDelayMs = this.#defaultDelay;
  }

  /** The user id of an account by e-mail address (the first account when none is given). */
  accountId(email) {
    const { users } = this.#ctx.data;
    const user = email === undefined ? users[0] : users.find((u) => u.email === email);
    if (!user) throw new Refusal(400, 'email is not an account');
    return user.id;
  }

  /** Every account's record of a phone: [{ userId, phone }]. */
  #listings(phoneId) {
    const found = [];
    for (const [userId, phones] of this.#ctx.data.phones) {
      const phone = phones.find((p) => p.id === phoneId);
      if (phone) found.push({ userId, phone });
    }
    if (found.length === 0) throw new Refusal(404, `no phone ${phoneId}`);
    return found;
  }

  #emit(userId, event, payload) {
    this.#live?.toAccount(userId, event, payload);
  }

  #later(ms, step) {
    const timer = setTimeout(() => {
      this.#timers.delete(timer);
      step();
    }, ms);
    this.#timers.add(timer);
  }

  /**
   * Turns a phone on or off line. `lastSeenAt` (optional) is what the event reports: a
   * timestamp, or null for an event without one, which leaves the phone's own value as it was.
   * Going online hands the phone the texts held for it.
   */
  setOnline(phoneId, online, lastSeenAt = new Date().toISOString()) {
    let changed;
    for (const { userId, phone } of this.#listings(phoneId)) {
      phone.isOnline = online;
      if (lastSeenAt !== null) phone.lastSeenAt = lastSeenAt;
      this.#emit(userId, 'device_status', { clientId: phone.clientId, isOnline: online, lastSeenAt });
      changed = phone;
    }
    if (online) {
      const held = this.#held.get(phoneId) ?? [];
      this.#held.delete(phoneId);
      for (const item of held) this.#take(item);
    }
    return changed;
  }

  /** Turns the phone's access for the dashboard on or off. */
  setDashboardAccess(phoneId, on) {
    let changed;
    for (const { userId, phone } of this.#listings(phoneId)) {
      phone.dashboardAccess = on;
      this.#emit(userId, 'dashboard_access_changed', { deviceId: phone.id, clientId: phone.clientId, dashboardAccess: on });
      changed = phone;
    }
    return changed;
  }

  /** Links a new phone to an account: a current app, online, unless `fields` say otherwise. */
  async addPhone(userId, fields = {}) {
    const { data } = this.#ctx;
    const phones = data.phones.get(userId);
    const n = [...data.phones.values()].reduce((sum, list) => sum + list.length, 0) + 1;
    const { simSlots, ...rest } = fields;
    const phone = {
      id: `ph-new-${n}`, clientId: `client-new-${n}`, name: `New phone ${n}`, isDefault: phones.length === 0,
      isOnline: true, lastSeenAt: new Date().toISOString(), isOwner: true, dashboardAccess: true,
      sealedOnly: false, hasPublicKey: true, e2eVersion: ENVELOPE_VERSION,
      ...rest,
    };
    if (!isText(phone.id) || !isText(phone.clientId) || typeof phone.name !== 'string') {
      throw new Refusal(400, 'id, clientId or name is not valid');
    }
    if ([...data.phones.values()].some((list) => list.some((p) => p.id === phone.id))) {
      throw new Refusal(409, `a phone ${phone.id} exists already`);
    }
    if (phone.e2eVersion === null || phone.e2eVersion === undefined) delete phone.e2eVersion;
    if (phone.hasPublicKey) await phoneKeyPair(phone.id);
    if (Number.isInteger(simSlots) && simSlots > 1) data.simSlots.set(phone.id, simSlots);
    phones.push(phone);
    this.#emit(userId, 'device_added', { device: phone });
    return phone;
  }

  /**
   * A text that arrived on one of the account's phones: added to the account's texts and
   * announced with new_message. Fields: phoneNumber (or hidden), message, encrypted, deviceId,
   * subscriptionId, receivedAt, createdAt, and announce: the event's other fields in place of
   * { type: "received" }, to try other event shapes.
   */
  receive(userId, fields = {}) {
    return this.receiveMany(userId, [fields])[0];
  }

  /** Several texts at once; all are checked before any is added, then announced back to back. */
  receiveMany(userId, list) {
    if (!Array.isArray(list) || list.length === 0) throw new Refusal(400, 'texts must be a non-empty list');
    const records = list.map((fields) => this.#incomingRecord(userId, fields));
    const texts = this.#ctx.data.messages.get(userId);
    texts.push(...records);
    texts.sort(compareNewestFirst);
    records.forEach((record, i) => {
      this.#emit(userId, 'new_message', { ...(list[i].announce ?? { type: 'received' }), message: record });
    });
    return records;
  }

  /**
   * A phone reports a delivery step of a text the account sent: the newest outgoing text with
   * `phoneNumber` (any number when absent) takes `status` and `message_status` announces it.
   * Gives the record, or null when there is no such text.
   */
  reportStatus(userId, { phoneNumber, status }) {
    const record = this.#ctx.data.messages.get(userId)
      .find((m) => m.type === 'outgoing' && (phoneNumber === undefined || m.phoneNumber === phoneNumber));
    if (!record) return null;
    record.status = status;
    this.#emit(userId, 'message_status', {
      messageId: record.id, status, deviceId: record.deviceId, phoneNumber: record.phoneNumber,
    });
    return record;
  }

  #incomingRecord(userId, fields) {
    if (fields === null || typeof fields !== 'object') throw new Refusal(400, 'a text must be an object');
    const { announce } = fields;
    if (announce !== undefined && (announce === null || typeof announce !== 'object' || Array.isArray(announce))) {
      throw new Refusal(400, 'announce is not an object');
    }
    const { data } = this.#ctx;
    const phones = data.phones.get(userId);
    const phone = fields.deviceId === undefined
      ? phones.find((p) => p.isDefault) ?? phones[0]
      : phones.find((p) => p.id === fields.deviceId);
    if (!phone) throw new Refusal(400, 'deviceId is not a phone of the account');
    const hidden = fields.hidden === true;
    const phoneNumber = fields.phoneNumber ?? (hidden ? HIDDEN_NUMBER : undefined);
    if (!isText(phoneNumber) || (hidden && !phoneNumber.startsWith('['))) {
      throw new Refusal(400, 'phoneNumber is not valid (a hidden number begins with "[")');
    }
    if (fields.message !== undefined && typeof fields.message !== 'string') throw new Refusal(400, 'message is not a text');
    for (const name of ['createdAt', 'receivedAt']) {
      if (fields[name] !== undefined && !isTimestamp(fields[name])) throw new Refusal(400, `${name} is not a timestamp`);
    }
    const slots = data.simSlots.get(phone.id) ?? 1;
    const subscriptionId = fields.subscriptionId ?? (slots > 1 ? 1 : undefined);
    if (subscriptionId !== undefined && !(Number.isInteger(subscriptionId) && subscriptionId >= 1)) {
      throw new Refusal(400, 'subscriptionId is not a whole number of 1 or more');
    }
    const encrypted = fields.encrypted === true;
    const createdAt = fields.createdAt ?? new Date().toISOString();
    const record = {
      id: messageId(data.nextMessageNumber++),
      type: 'incoming',
      status: 'received',
      phoneNumber,
      message: encrypted ? ENCRYPTED_PLACEHOLDER : fields.message ?? '',
      isE2EEncrypted: encrypted,
      deviceId: phone.id,
      deviceName: phone.name,
      createdAt,
      receivedAt: fields.receivedAt ?? createdAt,
    };
    if (subscriptionId !== undefined) record.subscriptionId = subscriptionId;
    return record;
  }

  /**
   * A send request from the dashboard of account `userId`, in `language`. Gives
   * { ack, queued, outcome }: the acknowledgement, the payload of sms_queued when the text is
   * held for an offline phone (else null), and a word for the log.
   */
  send(userId, request, language) {
    const refuse = (key, code) => ({
      ack: { success: false, message: text(language, key), ...(code && { code }) },
      queued: null,
      outcome: 'refused',
    });
    if (request === null || typeof request !== 'object' || !isText(request.deviceId)) return refuse('sendInvalid');
    const phone = this.#ctx.data.phones.get(userId).find((p) => p.id === request.deviceId);
    if (!phone) return refuse('phoneNotFound', 'PHONE_NOT_FOUND');
    if (phone.dashboardAccess !== true) {
      return { ack: { success: false, message: { code: UNLINKED } }, queued: null, outcome: 'unlinked' };
    }
    if (!isText(request.phoneNumber)) return refuse('recipientMissing');
    const sealed = request.isE2EEncrypted === true;
    if (sealed && !isText(request.encryptedPayload)) return refuse('sealedMissing');
    if (!sealed && !isText(request.message)) return refuse('textEmpty');
    if (!sealed && phone.sealedOnly === true) return refuse('sealedOnly');
    const { subscriptionId } = request;
    if (subscriptionId !== undefined && !(Number.isInteger(subscriptionId) && subscriptionId >= 1)) return refuse('sendInvalid');

    const { data } = this.#ctx;
    const record = {
      id: messageId(data.nextMessageNumber++),
      type: 'outgoing',
      status: 'pending',
      phoneNumber: request.phoneNumber,
      message: sealed ? ENCRYPTED_PLACEHOLDER : request.message,
      isE2EEncrypted: sealed,
      deviceId: phone.id,
      deviceName: phone.name,
      createdAt: new Date().toISOString(),
    };
    if (subscriptionId !== undefined) record.subscriptionId = subscriptionId;
    const texts = data.messages.get(userId);
    texts.push(record);
    texts.sort(compareNewestFirst);

    const item = { userId, recordId: record.id, request };
    if (phone.isOnline) {
      this.#take(item);
      return { ack: { success: true, messageId: record.id }, queued: null, outcome: 'accepted' };
    }
    if (!this.#held.has(phone.id)) this.#held.set(phone.id, []);
    this.#held.get(phone.id).push(item);
    const answer = { success: true, status: 'pending', messageId: record.id };
    return { ack: answer, queued: answer, outcome: 'queued' };
  }

  /** The phone takes a text: opens it when sealed, then reports sent and delivered, or failed. */
  async #take({ userId, recordId, request }) {
    const record = this.#ctx.data.messages.get(userId)?.find((m) => m.id === recordId);
    if (!record) return;
    const generation = this.#generation;
    let failure = this.#ctx.controls.takeDeliveryFailure();
    if (failure === null && request.isE2EEncrypted === true) {
      const phone = this.#ctx.data.phones.get(userId).find((p) => p.id === record.deviceId);
      failure = await this.#open(phone, request).then((opened) => {
        record.message = opened;
        return null;
      }, (err) => err.message);
      if (generation !== this.#generation) return;
    }
    const step = (status, next) => this.#later(this.deliveryDelayMs, () => {
      record.status = status;
      const payload = { messageId: record.id, status, deviceId: record.deviceId, phoneNumber: record.phoneNumber };
      if (status === 'failed') {
        record.errorMessage = failure;
        payload.errorMessage = failure;
      }
      this.#emit(userId, 'message_status', payload);
      next?.();
    });
    if (failure !== null) step('failed');
    else step('sent', () => step('delivered'));
  }

  /** Gives the opened text, or rejects with the reason the phone reports. */
  async #open(phone, request) {
    if (!phone?.hasPublicKey || !(phone.e2eVersion >= ENVELOPE_VERSION)) throw new Error(PHONE_CANNOT_OPEN);
    const { privateKey } = await phoneKeyPair(phone.id);
    let opened;
    try {
      opened = openEnvelope(request.encryptedPayload, privateKey);
    } catch (err) {
      if (err instanceof EnvelopeError) throw new Error(ENVELOPE_BROKEN, { cause: err });
      throw err;
    }
    if (opened.to !== request.phoneNumber) throw new Error(WRONG_RECIPIENT);
    return opened.message;
  }
}
