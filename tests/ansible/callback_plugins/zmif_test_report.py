# -*- coding: utf-8 -*-
# Copyright (C) 2026 ZELMOR. All rights reserved.
"""A stdout callback for tests/ansible/test-collection: the whole run as one
JSON document on standard output (ansible-core has no JSON callback of its
own; ansible.posix's is not installed here).

{"plays": [{"name": ..., "tasks": [{"task": {"name": ...},
                                     "hosts": {HOST: RESULT}}]}],
 "stats": {HOST: {"ok": N, "changed": N, "failures": N, ...}}}

RESULT is the module's result as the task ended (a loop's with "results").
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import sys

from ansible.plugins.callback import CallbackBase

DOCUMENTATION = '''
name: zmif_test_report
type: stdout
short_description: the run as one JSON document, for the collection's tests
description: Every task's result per host, and the play's counts per host.
'''


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = 'stdout'
    CALLBACK_NAME = 'zmif_test_report'

    def __init__(self):
        super(CallbackModule, self).__init__()
        self.plays = []

    def v2_playbook_on_play_start(self, play):
        self.plays.append(dict(name=play.get_name(), tasks=[]))

    def v2_playbook_on_task_start(self, task, is_conditional):
        self.plays[-1]['tasks'].append(dict(task=dict(name=task.get_name()), hosts={}))

    def _record(self, result, **extra):
        entry = dict(result._result)
        entry.update(extra)
        self.plays[-1]['tasks'][-1]['hosts'][result._host.get_name()] = entry

    def v2_runner_on_ok(self, result):
        self._record(result)

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self._record(result, failed=True)

    def v2_runner_on_unreachable(self, result):
        self._record(result, unreachable=True)

    def v2_runner_on_skipped(self, result):
        self._record(result, skipped=True)

    def v2_playbook_on_stats(self, stats):
        hosts = sorted(stats.processed.keys())
        report = dict(plays=self.plays, stats=dict((h, stats.summarize(h)) for h in hosts))
        sys.stdout.write(json.dumps(report, default=str) + '\n')
