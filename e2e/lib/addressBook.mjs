import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import path from "node:path";
import { desktopTools } from "./paths.mjs";

/**
 * The desktop's address book (Evolution Data Server on the session bus), changed through the
 * service's own client library as a contacts application would: one helper process that stays
 * connected, so that each change costs one request.
 */
export class AddressBook {
  static async open() {
    const child = spawn("/usr/bin/python3", [path.join(desktopTools, "address_book.py"), "serve"], {
      stdio: ["pipe", "pipe", "inherit"],
    });
    const book = new AddressBook(child);
    await book.#answer();
    return book;
  }

  constructor(child) {
    this.child = child;
    this.lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  }

  async #answer() {
    const { value, done } = await this.lines.next();
    if (done) throw new Error("the address-book helper ended");
    return value;
  }

  /** Runs one command (add NAME NUMBER..., rename UID NAME, remove UID..., fill COUNT). */
  async run(...words) {
    this.child.stdin.write(`${words.join("\t")}\n`);
    return this.#answer();
  }

  close() {
    this.child.stdin.end();
  }
}
