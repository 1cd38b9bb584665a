#!/usr/bin/env python3
"""Writes the four port-name resource files from a services database (default /etc/services,
from Debian's netbase package, which carries the IANA service names).

    scripts/make-port-tables.py [SERVICES_FILE] [OUTPUT_DIR]

For each of udp and tcp it writes OUTPUT_DIR/<proto>_portnames and OUTPUT_DIR/<proto>_portnums
(default OUTPUT_DIR: resources/ports beside this script's parent): one entry per line, LF line
ends, line i of the numbers file giving the port that line i of the names file names. Only the
primary name of a service is used, never its aliases. The program keeps the name of the first
line that lists a port, so a port listed again later is left out here: the files hold each port
once, in the order the services file first lists it.
"""

import os
import sys


def read_services(path):
    """Yields (name, port, protocol) for every entry line of a services file."""
    with open(path, encoding="utf-8") as services:
        for line in services:
            fields = line.split("#", 1)[0].split()
            if len(fields) < 2 or "/" not in fields[1]:
                continue
            port, protocol = fields[1].split("/", 1)
            if port.isdigit() and 0 <= int(port) <= 65535:
                yield fields[0], int(port), protocol.lower()


def main():
    services = sys.argv[1] if len(sys.argv) > 1 else "/etc/services"
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(repo, "resources", "ports")
    os.makedirs(output, exist_ok=True)

    tables = {"udp": {}, "tcp": {}}
    for name, port, protocol in read_services(services):
        if protocol in tables:
            tables[protocol].setdefault(port, name)  # first line wins

    for protocol, names_by_port in tables.items():
        with open(os.path.join(output, protocol + "_portnames"), "w", encoding="utf-8", newline="\n") as names, \
             open(os.path.join(output, protocol + "_portnums"), "w", encoding="utf-8", newline="\n") as numbers:
            for port, name in names_by_port.items():
                names.write(name + "\n")
                numbers.write(str(port) + "\n")
        print(f"{protocol}: {len(names_by_port)} ports")


if __name__ == "__main__":
    main()
