// @vitest-environment node
import { en } from "../i18n/catalog/en";
import { notificationFor, type NotifyContext, type ReceivedText } from "./notificationFor";

const catalog = {
  "messages.hiddenNumber": en.messages.hiddenNumber,
  "messages.encrypted": en.messages.encrypted,
  "notify.newText": en.notify.newText,
};

function context(overrides: Partial<NotifyContext> & { notify?: boolean; notifyShowsText?: boolean } = {}): NotifyContext {
  const { notify = true, notifyShowsText = true, ...rest } = overrides;
  return {
    preferences: { notify, notifyShowsText },
    windowActive: false,
    activeThread: null,
    t: (key) => catalog[key],
    ...rest,
  };
}

const plain: ReceivedText = { from: "+40722000111", text: "Ne vedem la 7?", encrypted: false };
const sealed: ReceivedText = { from: "+40722000111", text: "[E2E encrypted]", encrypted: true };

describe("notificationFor", () => {
  it.each([
    ["a plain text", plain, context(), { title: "+40722000111", body: "Ne vedem la 7?" }],
    ["an encrypted text", sealed, context(), { title: "+40722000111", body: "Encrypted text, readable only on the phone" }],
    ["the text hidden", plain, context({ notifyShowsText: false }), { title: "+40722000111", body: "New text" }],
    ["an encrypted text hidden", sealed, context({ notifyShowsText: false }), { title: "+40722000111", body: "New text" }],
    ["a hidden number", { ...plain, from: "[hidden]" }, context(), { title: "Hidden number", body: "Ne vedem la 7?" }],
    ["no sender at all", { ...plain, from: "" }, context(), { title: "Hidden number", body: "Ne vedem la 7?" }],
    ["an empty text", { ...plain, text: "" }, context(), { title: "+40722000111", body: "" }],
    ["markup kept as text", { ...plain, text: "<b>hi</b> & <a href='x'>" }, context(), { title: "+40722000111", body: "<b>hi</b> & <a href='x'>" }],
    ["its conversation open, window not focused", plain, context({ activeThread: "+40722000111" }), { title: "+40722000111", body: "Ne vedem la 7?" }],
    ["window focused on another conversation", plain, context({ windowActive: true, activeThread: "+40733000222" }), { title: "+40722000111", body: "Ne vedem la 7?" }],
    ["window focused on no conversation", plain, context({ windowActive: true }), { title: "+40722000111", body: "Ne vedem la 7?" }],
    ["window focused on a number written otherwise", plain, context({ windowActive: true, activeThread: "0722000111" }), { title: "+40722000111", body: "Ne vedem la 7?" }],
  ])("announces %s", (_name, text, ctx, expected) => {
    expect(notificationFor(text, ctx)).toEqual(expected);
  });

  it.each([
    ["notifications off", plain, context({ notify: false })],
    ["notifications off, text hidden", plain, context({ notify: false, notifyShowsText: false })],
    ["the window focused on that conversation", plain, context({ windowActive: true, activeThread: "+40722000111" })],
  ])("stays silent with %s", (_name, text, ctx) => {
    expect(notificationFor(text, ctx)).toBeNull();
  });
});
