import { spawn } from "node:child_process";
import { once } from "node:events";
import net from "node:net";
import path from "node:path";
import { forgetToken } from "./keyring.mjs";
import { repoRoot, serverOrigin } from "./paths.mjs";
import { freePort } from "./ports.mjs";
import { sleep } from "./wait.mjs";

/** Starts the local service server on a loopback port; resolves once it listens. */
export async function spawnDevServer(port) {
  const child = spawn("node", [path.join(repoRoot, "devserver/src/main.js"), "--port", String(port)], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  let out = "";
  await new Promise((resolve, reject) => {
    child.stdout.on("data", (chunk) => {
      out += chunk;
      if (out.includes("devserver listening on")) resolve();
    });
    child.once("exit", (code) => reject(new Error(`the service server ended with ${code}`)));
  });
  return child;
}

/** Ends a server started by spawnDevServer, forcibly when it does not end within 5 s. */
async function endServer(child) {
  if (!child || child.exitCode !== null) return;
  const exited = once(child, "exit");
  child.kill("SIGTERM");
  await Promise.race([exited, sleep(5000)]);
  if (child.exitCode === null) child.kill("SIGKILL");
}

/** The server's test controls, reached at `this.controlOrigin`. */
class ServerControls {
  async control(name, body = {}) {
    const response = await fetch(`${this.controlOrigin}/_test/${name}`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify(body),
    });
    if (!response.ok) throw new Error(`control ${name} answered ${response.status}`);
    return response.status === 204 ? null : response.json();
  }

  async counts() {
    return (await (await fetch(`${this.controlOrigin}/_test/counts`)).json()).counts;
  }

  async requests() {
    return (await (await fetch(`${this.controlOrigin}/_test/requests`)).json()).requests;
  }

  reset() {
    return this.control("reset");
  }

  /* The live side. */

  /**
   * A text arrives on a phone: added to the texts and announced with `new_message`. Fields:
   * phoneNumber (required unless hidden), message, encrypted, hidden ("[Hidden]" unless a
   * phoneNumber beginning with "[" is given), deviceId (default: the main phone),
   * subscriptionId, receivedAt, createdAt, email (default: the demo account), announce (the
   * event's fields in place of { type: "received" }, e.g. { direction: "incoming" }). Gives the
   * record.
   */
  injectText(fields) {
    return this.control("inject-text", fields);
  }

  /** Several texts, announced back to back; gives the records. */
  async injectTexts(list, { email } = {}) {
    return (await this.control("inject-texts", { texts: list, email })).texts;
  }

  /**
   * Turns a phone on or off line and announces it with `device_status`. `lastSeenAt` (a
   * timestamp, or null for an event without one) is what the event reports; default now.
   */
  setPhoneOnline(id, online, { lastSeenAt } = {}) {
    return this.control("phone-online", { id, online, lastSeenAt });
  }

  /** Turns a phone's dashboard access on or off; announced with `dashboard_access_changed`. */
  setDashboardAccess(id, on) {
    return this.control("dashboard-access", { id, on });
  }

  /** Links a phone (fields of a Phone override the defaults; `email` picks the account). */
  addPhone(record = {}) {
    return this.control("add-phone", record);
  }

  /** Refuses the next `count` namespace connections (a CONNECT_ERROR: final for the client). */
  refuseNextConnection(count = 1) {
    return this.control("refuse-connect", { count });
  }

  /** Answers the next `count` dashboard_auth events with auth_error. */
  refuseNextAuth(count = 1) {
    return this.control("refuse-auth", { count });
  }

  /** Ends every live connection from the server's side; gives how many there were. */
  async disconnectClients() {
    return (await this.control("disconnect-clients")).disconnected;
  }

  /** Leaves the next send_sms without acknowledgement or event (and sends nothing). */
  silenceNextSend() {
    return this.control("silence-send");
  }

  /**
   * Fails the next send_sms: by acknowledgement (as "ack"), or with an `error` or `exception`
   * event; `unlinked` answers with the code DASHBOARD_UNLINKED, else `message` (if given).
   */
  failNextSend({ as = "ack", unlinked = false, message } = {}) {
    return this.control("fail-send", { as, unlinked, message });
  }

  /** The next text a phone hands on ends "failed" with this errorMessage. */
  failNextDelivery(errorMessage) {
    return this.control("fail-delivery", { errorMessage });
  }

  /** Time between the delivery steps (pending, sent, delivered) of a sent text. */
  setDeliveryDelay(ms) {
    return this.control("delivery-delay", { ms });
  }

  /** Adds `count` conversations of `perConversation` texts; gives { conversations, texts, total }. */
  /** Adds `count` texts with `phoneNumber`, one minute apart, the newest a minute ago. */
  seedThread(phoneNumber, count) {
    return this.control("seed-thread", { phoneNumber, count });
  }

  /** The newest outgoing text with `phoneNumber` takes `status`, announced with `message_status`. */
  reportStatus(phoneNumber, status = "delivered") {
    return this.control("report-status", { phoneNumber, status });
  }

  seedConversations(count, perConversation = 2) {
    return this.control("seed-conversations", { count, perConversation });
  }

  /**
   * What the live clients sent: { events: [{ event, at, socket, ... }], counts: { connect,
   * connect_refused, dashboard_auth, send_sms, disconnect }, sockets: { connected, authenticated } }.
   */
  async liveEvents() {
    return (await fetch(`${this.controlOrigin}/_test/live-events`)).json();
  }
}

/**
 * The local service server on the port the test build talks to. A test file starts one, and may
 * stop and start it again to take the server away from the program.
 */
export class DevServer extends ServerControls {
  static async start() {
    const server = new DevServer();
    await server.start();
    return server;
  }

  /** One started with the seeded data as new and no token in the keyring: a file's clean start. */
  static async startFresh() {
    const server = await DevServer.start();
    await server.reset();
    await forgetToken();
    return server;
  }

  constructor() {
    super();
    this.controlOrigin = serverOrigin;
    this.port = Number(new URL(serverOrigin).port);
    this.child = null;
  }

  async start() {
    this.child = await spawnDevServer(this.port);
  }

  async stop() {
    await endServer(this.child);
    this.child = null;
  }
}

/* ---------------------------------------------------------------------------------------------- */
/* The service server behind a gate                                                                */

/**
 * The local service server on a port of its own, reached by the program through a gate on the
 * port the test build talks to. Closing the gate takes the server away from the program (new
 * connections are refused, open ones are cut) while the server keeps its sessions, as a real
 * server does when it comes back; stopping the local server itself would forget every session.
 * Same methods as DevServer: stop() closes the gate, start() opens it again.
 */
export class GatedServer extends ServerControls {
  static async start() {
    const server = new GatedServer();
    const backendPort = await freePort();
    server.controlOrigin = `http://127.0.0.1:${backendPort}`;
    server.child = await spawnDevServer(backendPort);
    server.backendPort = backendPort;
    try {
      await server.start();
    } catch (error) {
      await server.close();
      throw error;
    }
    return server;
  }

  constructor() {
    super();
    this.port = Number(new URL(serverOrigin).port);
    this.gate = null;
    this.sockets = new Set();
  }

  /** Opens the gate: the program reaches the server again. */
  async start() {
    if (this.gate) return;
    const gate = net.createServer((client) => {
      const upstream = net.connect(this.backendPort, "127.0.0.1");
      for (const socket of [client, upstream]) {
        this.sockets.add(socket);
        socket.on("close", () => this.sockets.delete(socket));
        socket.on("error", () => {});
      }
      client.pipe(upstream).pipe(client);
      client.on("close", () => upstream.destroy());
      upstream.on("close", () => client.destroy());
    });
    await new Promise((resolve, reject) => {
      gate.once("error", reject);
      gate.listen(this.port, "127.0.0.1", resolve);
    });
    this.gate = gate;
  }

  /** Closes the gate: connections are refused and the open ones cut. */
  async stop() {
    if (!this.gate) return;
    const closed = new Promise((resolve) => this.gate.close(resolve));
    for (const socket of this.sockets) socket.destroy();
    await closed;
    this.gate = null;
  }

  /** Ends the gate and the server behind it. */
  async close() {
    await this.stop();
    await endServer(this.child);
  }
}
