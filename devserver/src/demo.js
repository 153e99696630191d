// Demonstration mode: every 20 to 40 seconds one of the demo account's online
// phones receives a text from one of a few numbers, so that a person trying
// the program sees texts arrive.

import { DEMO_EMAIL } from './seed.js';

const MIN_GAP_MS = 20_000;
const MAX_GAP_MS = 40_000;

const SENDERS = [
  {
    number: '+14155550123',
    texts: ['Are you still at the office?', 'Grabbing coffee, want one? ☕', 'Call me when you get a minute.', 'Just saw your message, sounds good!'],
  },
  {
    number: '+14155550172',
    texts: ['Dinner at 7 tonight?', 'I booked the table for four 🍝', 'Running a bit late, start without me.', 'Did you see the game last night?'],
  },
  {
    number: '+447700900461',
    texts: ['Your train ticket is attached to the email I sent.', 'Landed in London, all good ✈️', 'Can we move our call to Thursday?', 'Thanks for yesterday, it was great!'],
  },
  {
    number: '7444',
    texts: ['Your Kestrelin code is 318204. It expires in 10 minutes.', 'Your parcel KX-5512 has been delivered.'],
  },
];

/** Starts the texts; gives a function that stops them. */
export function startDemo(ctx, { random = Math.random } = {}) {
  let timer = null;
  const pick = (list) => list[Math.floor(random() * list.length)];

  const next = () => {
    timer = setTimeout(tick, MIN_GAP_MS + Math.floor(random() * (MAX_GAP_MS - MIN_GAP_MS)));
    timer.unref();
  };
  const tick = () => {
    const userId = ctx.phones.accountId(DEMO_EMAIL);
    const online = (ctx.data.phones.get(userId) ?? []).filter((p) => p.isOnline && p.isOwner !== false);
    if (online.length > 0) {
      const sender = pick(SENDERS);
      ctx.phones.receive(userId, { deviceId: pick(online).id, phoneNumber: sender.number, message: pick(sender.texts) });
    }
    next();
  };
  next();
  return () => clearTimeout(timer);
}
