# -*- coding: utf-8 -*-
# Copyright (C) 2026 ZELMOR. All rights reserved.
"""Running zmifctl on the managed host, for the modules of zelmor.zmif.

One home for what both modules share: the options that choose the program,
the adapters and the scan's quiet period, the argument vector (a list: no
shell ever runs), zmifctl's exit statuses, and how a failure reaches the
task (zmifctl's own message and its status).
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os

# zmifctl's exit statuses (zmifctl --help, "Exit status").
EXIT_OK = 0
EXIT_ERROR = 1
EXIT_NO_DEVICE = 2
EXIT_NOT_CONFIRMED = 3
EXIT_INCOMPLETE = 4

# The options every module takes (documented in doc_fragments/zmifctl.py).
COMMON_ARGUMENT_SPEC = dict(
    zmifctl=dict(type='str', default='zmifctl'),
    interface=dict(type='list', elements='str', default=[]),
    quiet_time=dict(type='float'),
)


def seconds_text(value):
    """Seconds as zmifctl reads them: 5, 0.5."""
    return '%g' % value


def program_path(module):
    """The zmifctl to run: a path as given, or the name found on PATH."""
    program = module.params['zmifctl']
    if os.sep in program:
        if not (os.path.isfile(program) and os.access(program, os.X_OK)):
            module.fail_json(msg='zmifctl %s: no such executable on this host' % program)
        return program
    return module.get_bin_path(program, required=True)


def common_argv(module):
    """zmifctl and the options before its command."""
    argv = [program_path(module)]
    for name in module.params['interface']:
        argv += ['--interface', name]
    if module.params['quiet_time'] is not None:
        argv += ['--quiet-time', seconds_text(module.params['quiet_time'])]
    return argv


def run(module, argv, data=None):
    """Runs zmifctl: (status, standard output, standard error)."""
    return module.run_command(argv, data=data, binary_data=True)


def message_of(rc, err):
    """What the task says when zmifctl failed: its own words."""
    text = err.strip()
    return text if text else 'zmifctl ended with exit status %d' % rc


def fail(module, argv, rc, out, err, **result):
    """Ends the task as failed with zmifctl's message, status and output."""
    module.fail_json(msg=message_of(rc, err), rc=rc, cmd=argv, stdout=out, stderr=err,
                     **result)


def parse_json(module, argv, rc, out, err):
    """zmifctl's JSON output; a failure when it printed none."""
    try:
        return json.loads(out)
    except ValueError as error:
        module.fail_json(msg='zmifctl printed no JSON (%s)' % error, rc=rc, cmd=argv,
                         stdout=out, stderr=err)
