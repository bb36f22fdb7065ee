#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fails when docs/cli.md lacks a command or an option that --help lists:
each command of ionlog-cli has a section headed "ionlog-cli COMMAND" and
ionlog-sim one headed "ionlog-sim", naming every option its --help shows.
   check_cli_docs.py DOCS_CLI_MD IONLOG_CLI IONLOG_SIM"""
import re
import subprocess
import sys

OPTION = re.compile(r"^\s+(?:-\w,)?(--[a-z][a-z0-9-]*)", re.M)


def help_text(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def sections(markdown):
    """The text under each "## " heading, by the heading without its backticks."""
    found = {}
    heading = None
    for line in markdown.splitlines():
        if line.startswith("## "):
            heading = line[3:].replace("`", "").strip()
            found[heading] = ""
        elif heading is not None:
            found[heading] += line + "\n"
    return found


def main(docs_path, cli, sim):
    with open(docs_path, encoding="utf-8") as docs:
        documented = sections(docs.read())
    overview = help_text(cli, "--help")
    commands = re.findall(r"^  ([a-z][a-z-]*)$", overview.split("Commands:")[1], re.M)
    helps = {f"ionlog-cli {name}": help_text(cli, name, "--help") for name in commands}
    helps["ionlog-sim"] = help_text(sim, "--help")
    faults = []
    for heading, text in helps.items():
        if heading not in documented:
            faults.append(f'{docs_path}: no section "## {heading}"')
            continue
        for option in OPTION.findall(text):
            if option != "--help" and not re.search(re.escape(option) + r"(?![a-z0-9-])",
                                                    documented[heading]):
                faults.append(f"{docs_path}: {heading} does not describe {option}")
    for fault in faults:
        print(fault)
    if not commands:
        print(f"{cli} --help lists no command")
    return 1 if faults or not commands else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
