// The accounts, phones and texts the server starts with.
//
// Generation is deterministic: the same seed and the same start time give the
// same data. Times are relative to the start time so that the conversations
// always look recent.

import seedrandom from 'seedrandom';

export const DEMO_EMAIL = 'demo@kestrelin.test';
export const DEMO_PASSWORD = 'kestrelin-demo';
export const EMPTY_EMAIL = 'empty@kestrelin.test';

const SEED = 'kestrelin-devserver';
const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

export const HIDDEN_NUMBER = '[Hidden]';
export const ENCRYPTED_PLACEHOLDER = '[E2E encrypted]';

const EN_IN = [
  'Hey, are we still on for tonight?',
  'Running 10 minutes late 🙈',
  'Can you call me when you are free?',
  'Thanks! 🙏',
  'The package arrived 📦',
  'Happy birthday!! 🎉🎂',
  'Ok 👍',
  'Where did you park?',
  "Don't forget the keys 🔑",
  'See you at 7.',
  'Lol 😂😂',
  'Did you get my e-mail about Friday?',
  'Shopping list:\n- milk\n- eggs\n- bread 🥖',
  'Just landed ✈️ Taking a taxi now, should be there in about forty minutes if the traffic is as bad as usual. Keep some dinner for me please, I have not eaten anything since the morning flight.',
  'Can you send me the address again? https://maps.example.com/place/a-very-long-link-that-does-not-break-anywhere-at-all',
];
const EN_OUT = [
  'Yes, see you there!',
  'On my way 🚗',
  'Sure, give me 5 minutes.',
  'Thanks a lot!',
  'Call you back in a bit.',
  '👍',
  'Sounds good 😊',
  "I'll be home around 8.",
  'Can you send me the address?',
  'No worries at all.',
];
const RO_IN = [
  'Bună! Ce faci diseară?',
  'Mulțumesc frumos! 🙏',
  'Ajung în zece minute 🚕',
  'Ți-am trimis factura pe e-mail.',
  'Unde ești? 😅',
  'Mâine la ora 9 la cafenea?',
  'Sărbători fericite! 🎄✨',
  'Îți mulțumesc pentru ajutor, ești cel mai tare 💪',
  'Am găsit cheile în mașină 🔑',
  'Poți să-mi spui când ajungi?',
  'Știi la ce oră e ședința de mâine?',
  'Lista pentru piață:\n- roșii\n- brânză\n- pâine',
];
const RO_OUT = [
  'Da, sigur! Ne vedem acolo.',
  'Pornesc acum 🚗',
  'Mulțumesc, la fel!',
  'Îți scriu imediat ce ajung.',
  'Perfect, mersi! 😊',
  'Ședința e la 10, în sala mare.',
  'Nu-ți face griji, mă ocup eu.',
  'Aștept confirmarea ta până vineri, apoi rezerv biletele pentru toată lumea. Spune-mi și dacă vine și Ștefan, ca să știu câte locuri să iau.',
];
const SHORT_CODE_TEXTS = [
  'Your Kestrelin code is 482913. It expires in 10 minutes.',
  'Codul tău de verificare este 771204.',
  'Plata de 45,90 lei la Mega Image a fost aprobată.',
  'Your parcel DX-2291 is out for delivery today.',
];
const HIDDEN_TEXTS = [
  'Suntem de la curier: coletul ajunge mâine între 9 și 13.',
  'Call me back from another phone, this one is dying.',
];
const FAILURE_REASONS = ['No signal on the phone.', 'The carrier refused the text.', 'The SIM card is not active.'];

const USERS = [
  { id: 'u-demo', email: DEMO_EMAIL, password: DEMO_PASSWORD, firstName: 'Ana', lastName: 'Popescu', plan: 'pro' },
  // An account without names, plan, phones or texts, for the empty states.
  { id: 'u-empty', email: EMPTY_EMAIL, password: DEMO_PASSWORD },
];

/** Phones with more than one SIM card, by id; every other phone has one. */
const SIM_SLOTS = { 'ph-pixel': 2 };

function demoPhones(now) {
  const iso = (ms) => new Date(ms).toISOString();
  return [
    {
      id: 'ph-pixel', clientId: 'client-pixel-8', name: 'Pixel 8', isDefault: true,
      isOnline: true, lastSeenAt: iso(now), isOwner: true, dashboardAccess: true,
      sealedOnly: false, hasPublicKey: true, e2eVersion: 2,
    },
    {
      // An old version of the app: no encryption key, no protocol version.
      id: 'ph-galaxy', clientId: 'client-galaxy-a54', name: 'Galaxy A54', isDefault: false,
      isOnline: false, lastSeenAt: iso(now - 90 * MINUTE), isOwner: true, dashboardAccess: true,
      sealedOnly: false, hasPublicKey: false,
    },
    {
      // Belongs to another account, which shares it with this one.
      id: 'ph-mihai', clientId: 'client-mihai', name: 'Telefonul lui Mihai', isDefault: false,
      isOnline: true, lastSeenAt: iso(now - MINUTE), isOwner: false, dashboardAccess: true,
      sealedOnly: false, hasPublicKey: true, e2eVersion: 2,
    },
    {
      // Its owner turned off access for the dashboard on the phone.
      id: 'ph-moto', clientId: 'client-moto-g', name: 'Moto G (serviciu)', isDefault: false,
      isOnline: false, lastSeenAt: iso(now - 2 * DAY - 5 * HOUR), isOwner: true, dashboardAccess: false,
      sealedOnly: false, hasPublicKey: false,
    },
    {
      // Accepts sealed texts only and has not connected yet.
      id: 'ph-tablet', clientId: 'client-tablet', name: 'Tabletă', isDefault: false,
      isOnline: false, lastSeenAt: null, isOwner: true, dashboardAccess: true,
      sealedOnly: true, hasPublicKey: true, e2eVersion: 2,
    },
  ];
}

/** Newest first by `createdAt`; equal times by descending id number. */
export function compareNewestFirst(a, b) {
  if (a.createdAt !== b.createdAt) return a.createdAt < b.createdAt ? 1 : -1;
  return idNumber(b.id) - idNumber(a.id);
}

export function messageId(n) {
  return `msg-${String(n).padStart(4, '0')}`;
}

function idNumber(id) {
  return Number(id.slice(4)) || 0;
}

function pick(rng, list) {
  return list[Math.floor(rng() * list.length)];
}

function digits(rng, count) {
  let s = '';
  for (let i = 0; i < count; i++) s += Math.floor(rng() * 10);
  return s;
}

/** The other parties of the demo account's conversations, most recent first. */
function demoThreads(rng) {
  const threads = [
    { number: '+14155550123', lang: 'en', count: 36 },
    { number: '+40722123456', lang: 'ro', count: 30 },
    { number: HIDDEN_NUMBER, lang: 'hidden', count: 3 },
    { number: '+40745987654', lang: 'ro', count: 24 },
    { number: '7444', lang: 'code', count: 5 },
  ];
  const seen = new Set(threads.map((th) => th.number));
  while (threads.length < 42) {
    const r = rng();
    let number;
    let lang;
    if (r < 0.55) {
      number = `+407${digits(rng, 8)}`;
      lang = 'ro';
    } else if (r < 0.8) {
      number = `+1415555${digits(rng, 4)}`;
      lang = 'en';
    } else {
      number = `+447700900${digits(rng, 3)}`;
      lang = 'en';
    }
    if (seen.has(number)) continue;
    seen.add(number);
    threads.push({ number, lang, count: 2 + Math.floor(rng() * 10) });
  }
  return threads;
}

function textFor(rng, lang, incoming) {
  switch (lang) {
    case 'ro': return pick(rng, incoming ? RO_IN : RO_OUT);
    case 'code': return pick(rng, SHORT_CODE_TEXTS);
    case 'hidden': return pick(rng, HIDDEN_TEXTS);
    default: return pick(rng, incoming ? EN_IN : EN_OUT);
  }
}

function outgoingStatus(rng) {
  const r = rng();
  if (r < 0.55) return 'delivered';
  if (r < 0.75) return 'sent';
  if (r < 0.84) return 'unconfirmed';
  if (r < 0.92) return 'failed';
  return 'pending';
}

function demoMessages(rng, now, phones) {
  const byId = new Map(phones.map((p) => [p.id, p]));
  const senders = ['ph-pixel', 'ph-pixel', 'ph-pixel', 'ph-pixel', 'ph-pixel', 'ph-galaxy', 'ph-galaxy', 'ph-mihai', 'ph-moto'];
  const records = [];
  demoThreads(rng).forEach((thread, index) => {
    const onlyIncoming = thread.lang === 'code' || thread.lang === 'hidden';
    const deviceId = index === 0 ? 'ph-pixel' : pick(rng, senders);
    const sim = rng() < 0.3 ? 2 : 1;
    // The first conversation is minutes old, the last some three weeks.
    let at = now - (index === 0 ? 4 * MINUTE : Math.round(index ** 1.8 * 40 * MINUTE + rng() * 30 * MINUTE));
    for (let j = 0; j < thread.count; j++) {
      const incoming = onlyIncoming || rng() < 0.55;
      const device = byId.get(rng() < 0.1 ? pick(rng, senders) : deviceId);
      const record = {
        type: incoming ? 'incoming' : 'outgoing',
        status: incoming ? 'received' : outgoingStatus(rng),
        phoneNumber: thread.number,
        message: textFor(rng, thread.lang, incoming),
        isE2EEncrypted: false,
        deviceId: device.id,
        deviceName: device.name,
        createdAt: new Date(at).toISOString(),
      };
      if (incoming) {
        record.receivedAt = new Date(at - 1000 - Math.floor(rng() * 20_000)).toISOString();
        if (device.id === 'ph-pixel') record.subscriptionId = sim;
      } else if (record.status === 'failed') {
        record.errorMessage = pick(rng, FAILURE_REASONS);
      }
      if (!onlyIncoming && device.e2eVersion >= 2 && device.isOwner && rng() < 0.05) {
        record.isE2EEncrypted = true;
        record.message = ENCRYPTED_PLACEHOLDER;
      }
      records.push(record);
      const gap = rng();
      at -= gap < 0.6 ? MINUTE + rng() * 9 * MINUTE : gap < 0.9 ? HOUR + rng() * 7 * HOUR : DAY + rng() * 2 * DAY;
    }
  });

  // A few fixed points, so that each kind of text is there whatever the dice said.
  const newestOf = (number) => records.find((m) => m.phoneNumber === number);
  Object.assign(newestOf('+14155550123'), {
    type: 'outgoing', status: 'pending', message: 'Be there in 5 🏃', deviceId: 'ph-pixel', deviceName: 'Pixel 8',
  });
  delete newestOf('+14155550123').receivedAt;
  delete newestOf('+14155550123').subscriptionId;
  const failed = newestOf('+40722123456');
  Object.assign(failed, {
    type: 'outgoing', status: 'failed', message: 'Ajung mâine dimineață, pe la 8 ☕',
    errorMessage: 'No signal on the phone.', deviceId: 'ph-galaxy', deviceName: 'Galaxy A54',
  });
  delete failed.receivedAt;
  delete failed.subscriptionId;
  const sealedIn = newestOf('+40745987654');
  Object.assign(sealedIn, {
    type: 'incoming', status: 'received', message: ENCRYPTED_PLACEHOLDER, isE2EEncrypted: true,
    deviceId: 'ph-pixel', deviceName: 'Pixel 8', subscriptionId: 2,
    receivedAt: new Date(Date.parse(sealedIn.createdAt) - 4000).toISOString(),
  });
  delete sealedIn.errorMessage;

  records.sort((a, b) => (a.createdAt < b.createdAt ? -1 : a.createdAt > b.createdAt ? 1 : 0));
  return records.map((record, i) => ({ id: messageId(i + 1), ...record })).reverse();
}

/**
 * Builds the starting data for a server started at `now` (ms since the epoch).
 * Gives { users, phones: Map(userId -> Phone[]), messages: Map(userId -> Message[] newest first),
 * nextMessageNumber }.
 */
export function buildSeed(now) {
  const rng = seedrandom(SEED);
  const phones = demoPhones(now);
  const messages = demoMessages(rng, now, phones);
  return {
    users: USERS.map((u) => ({ ...u })),
    phones: new Map([['u-demo', phones], ['u-empty', []]]),
    messages: new Map([['u-demo', messages], ['u-empty', []]]),
    /** phone id -> number of SIM cards, for phones with more than one */
    simSlots: new Map(Object.entries(SIM_SLOTS)),
    nextMessageNumber: messages.length + 1,
    /** how many bulk conversations were added so far, for fresh numbers */
    bulkConversations: 0,
  };
}

/** The account's default phone (or its first), which the generated texts go through. */
function sendingPhone(data, userId) {
  const phones = data.phones.get(userId) ?? [];
  const phone = phones.find((p) => p.isDefault) ?? phones[0];
  if (!phone) throw new Error('the account has no phone');
  return phone;
}

/** A generated plain text through `phone`; an incoming one was received when it was created. */
function generatedText(data, phone, { phoneNumber, message, incoming, createdAt }) {
  const record = {
    id: messageId(data.nextMessageNumber++),
    type: incoming ? 'incoming' : 'outgoing',
    status: incoming ? 'received' : 'delivered',
    phoneNumber,
    message,
    isE2EEncrypted: false,
    deviceId: phone.id,
    deviceName: phone.name,
    createdAt,
  };
  if (incoming) record.receivedAt = createdAt;
  return record;
}

/**
 * Adds `count` texts with `phoneNumber`, alternating incoming and outgoing, one minute apart and
 * reaching back from `now`; gives how many were added.
 */
export function addThread(data, userId, { phoneNumber, count, now = Date.now() }) {
  const phone = sendingPhone(data, userId);
  const texts = data.messages.get(userId);
  for (let i = 0; i < count; i++) {
    const createdAt = new Date(now - (i + 1) * MINUTE).toISOString();
    const message = `Thread text ${count - i} of ${count}`;
    texts.push(generatedText(data, phone, { phoneNumber, message, incoming: i % 2 === 0, createdAt }));
  }
  texts.sort(compareNewestFirst);
  return count;
}

/**
 * Adds `count` conversations of `perConversation` texts each to an account, for measuring how
 * the client copes with much data. Numbers are fresh on every call; the texts alternate between
 * incoming and outgoing, one minute apart, and the conversations reach back from `now` in steps
 * of three minutes. Gives the number of texts added.
 */
export function addBulkConversations(data, userId, { count, perConversation, now = Date.now() }) {
  const phone = sendingPhone(data, userId);
  const texts = data.messages.get(userId);
  const first = data.bulkConversations;
  for (let i = 0; i < count; i++) {
    const n = first + i;
    const number = `+1555${String(n).padStart(7, '0')}`;
    const start = now - (i + 1) * 3 * MINUTE;
    for (let j = 0; j < perConversation; j++) {
      const incoming = j % 2 === 0;
      const createdAt = new Date(start - j * MINUTE).toISOString();
      const message = incoming ? `Bulk text ${j + 1} from conversation ${n + 1}` : `Reply ${j + 1} to conversation ${n + 1}`;
      texts.push(generatedText(data, phone, { phoneNumber: number, message, incoming, createdAt }));
    }
  }
  data.bulkConversations += count;
  texts.sort(compareNewestFirst);
  return count * perConversation;
}
