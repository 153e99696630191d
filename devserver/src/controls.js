// What tests can see and steer: request counts, a request log without any
// token values, injected failures and delays.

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
