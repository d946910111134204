# -*- coding: utf-8 -*-
# Copyright (C) 2026 ZELMOR. All rights reserved.

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    # The options of module_utils/zmifctl.py's COMMON_ARGUMENT_SPEC.
    DOCUMENTATION = r'''
options:
  zmifctl:
    description:
      - The zmifctl program on the managed host, as a path or a name looked up
        on C(PATH) (and in the C(sbin) folders).
    type: str
    default: zmifctl
  interface:
    description:
      - Scan and send on these adapters only (zmifctl's C(--interface)). A
        named adapter needs no IPv4 address.
      - Without it, zmifctl uses every Ethernet adapter that has an IPv4
        address.
    type: list
    elements: str
    default: []
  quiet_time:
    description:
      - End a scan after this many seconds without a new answer (zmifctl's
        C(--quiet-time)); zmifctl's default is 5.
    type: float
requirements:
  - zmifctl (Debian package C(zmifctl)) on the managed host
  - the capture right for the user the task runs as there (root, or
    C(sudo zmifsetup-capture-rights grant zmifctl))
notes:
  - Discovery and set-up travel in raw Ethernet frames on the managed host's
    adapters, so the modules reach only the devices on that host's own
    segments.
'''
