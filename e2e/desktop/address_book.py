#!/usr/bin/python3
"""Changes the desktop's address book (Evolution Data Server) on the session bus, through the
service's own client library, as a contacts application would.

  address_book.py add NAME NUMBER...   prints the new contact's uid
  address_book.py rename UID NAME
  address_book.py remove UID...
  address_book.py fill COUNT           adds COUNT contacts named "Contact N" with +4072NNNNNNN
  address_book.py load FILE            adds every contact of the vCard file FILE, prints how many
  address_book.py serve                the same commands, one per line of standard input (the
                                       words separated by tabs), each answered with one line
"""
import sys

import gi

gi.require_version("EDataServer", "1.2")
gi.require_version("EBook", "1.2")
gi.require_version("EBookContacts", "1.2")
from gi.repository import EBook, EBookContacts, EDataServer  # noqa: E402


def book():
    registry = EDataServer.SourceRegistry.new_sync(None)
    source = registry.ref_builtin_address_book()
    return EBook.BookClient.connect_sync(source, 30, None)


def contact(name, numbers):
    card = EBookContacts.Contact.new()
    card.set_property("full-name", name)
    for field, number in zip(["mobile-phone", "home-phone", "business-phone", "other-phone"], numbers):
        card.set_property(field, number)
    return card


def main(args):
    client = book()
    if args[0] == "serve":
        print("ready", flush=True)
        for line in sys.stdin:
            print(run(client, line.rstrip("\n").split("\t")) or "", flush=True)
    else:
        print(run(client, args) or "")


def run(client, args):
    command = args[0]
    if command == "add":
        ok, uid = client.add_contact_sync(contact(args[1], args[2:]), EBookContacts.BookOperationFlags.NONE, None)
        return uid
    elif command == "rename":
        ok, card = client.get_contact_sync(args[1], None)
        card.set_property("full-name", args[2])
        client.modify_contact_sync(card, EBookContacts.BookOperationFlags.NONE, None)
    elif command == "remove":
        for uid in args[1:]:
            client.remove_contact_by_uid_sync(uid, EBookContacts.BookOperationFlags.NONE, None)
    elif command == "fill":
        count = int(args[1])
        cards = [contact(f"Contact {i}", [f"+4072{i:07d}"]) for i in range(count)]
        for start in range(0, count, 500):
            client.add_contacts_sync(cards[start:start + 500], EBookContacts.BookOperationFlags.NONE, None)
        return str(count)
    elif command == "load":
        with open(args[1], encoding="utf-8") as file:
            text = file.read()
        # Each entry is read by the service's own vCard parser.
        cards = [EBookContacts.Contact.new_from_vcard("BEGIN:VCARD" + entry) for entry in text.split("BEGIN:VCARD")[1:]]
        client.add_contacts_sync(cards, EBookContacts.BookOperationFlags.NONE, None)
        return str(len(cards))
    else:
        raise SystemExit(f"unknown command {command}")


if __name__ == "__main__":
    main(sys.argv[1:])
