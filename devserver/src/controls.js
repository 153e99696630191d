// What tests can see and steer: request counts, a request log without any
// token values, injected failures and delays; for the live connection, a log of
// what the clients sent (again without tokens) and the failures to act out next.

const LOG_SIZE = 500;

export class Controls {
  constructor() {
    this.reset();
  }

  reset() {
    /** path -> number of requests */
    this.counts = {};
    /** the latest requests, oldest first */
    this.requests = [];
    /** { prefix, method, status, body, text, remaining } */
    this.failures = [];
    /** { prefix, remaining } for requests that need a bearer token */
    this.authRejections = [];
    /** prefix -> ms */
    this.delays = new Map();

    /** the latest events from live clients, oldest first */
    this.liveLog = [];
    /** event name -> number received since the reset */
    this.liveCounts = { connect: 0, connect_refused: 0, dashboard_auth: 0, send_sms: 0, disconnect: 0 };
    /** how many of the next namespace connections to refuse */
    this.connectRefusals = 0;
    /** how many of the next dashboard_auth events to refuse */
    this.authRefusals = 0;
    /** how many of the next send_sms events to leave unanswered */
    this.silentSends = 0;
    /** { as, unlinked, message } for the next send_sms events, in order */
    this.sendFailures = [];
    /** error messages for the next texts the phones hand on, in order */
    this.deliveryFailures = [];
  }

  /** Adds an event to the live log; `entry.event` names it. */
  logLive(entry) {
    this.liveCounts[entry.event] = (this.liveCounts[entry.event] ?? 0) + 1;
    this.liveLog.push({ ...entry, at: new Date().toISOString() });
    if (this.liveLog.length > LOG_SIZE) this.liveLog.shift();
  }

  /** True when this namespace connection is to be refused; uses up one refusal. */
  takeConnectRefusal() {
    return takeCount(this, 'connectRefusals');
  }

  /** True when this dashboard_auth is to be refused; uses up one refusal. */
  takeAuthRefusal() {
    return takeCount(this, 'authRefusals');
  }

  /** True when this send_sms is to go unanswered; uses up one. */
  takeSilence() {
    return takeCount(this, 'silentSends');
  }

  takeSendFailure() {
    return this.sendFailures.shift() ?? null;
  }

  takeDeliveryFailure() {
    return this.deliveryFailures.shift() ?? null;
  }

  count(path) {
    this.counts[path] = (this.counts[path] ?? 0) + 1;
  }

  record(entry) {
    this.requests.push(entry);
    if (this.requests.length > LOG_SIZE) this.requests.shift();
  }

  addFailure(rule) {
    this.failures.push(rule);
  }

  /** Takes one use of the first failure rule that matches, or gives null. */
  takeFailure(method, path) {
    return takeRule(this.failures, (rule) => path.startsWith(rule.prefix) && (!rule.method || rule.method === method));
  }

  addAuthRejection(rule) {
    this.authRejections.push(rule);
  }

  takeAuthRejection(path) {
    return takeRule(this.authRejections, (rule) => path.startsWith(rule.prefix));
  }

  /** Sets the delay for a path prefix; 0 removes it. */
  setDelay(prefix, ms) {
    if (ms > 0) this.delays.set(prefix, ms);
    else this.delays.delete(prefix);
  }

  /** The delay of the longest prefix that matches the path, or 0. */
  delayFor(path) {
    let best = '';
    let ms = 0;
    for (const [prefix, value] of this.delays) {
      if (path.startsWith(prefix) && prefix.length >= best.length) {
        best = prefix;
        ms = value;
      }
    }
    return ms;
  }
}

function takeRule(rules, matches) {
  const index = rules.findIndex(matches);
  if (index < 0) return null;
  const rule = rules[index];
  rule.remaining -= 1;
  if (rule.remaining <= 0) rules.splice(index, 1);
  return rule;
}

function takeCount(owner, name) {
  if (owner[name] <= 0) return false;
  owner[name] -= 1;
  return true;
}
