# -*- coding: utf-8 -*-
# Copyright (C) 2026 ZELMOR. All rights reserved.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
module: zmif_scan
short_description: List the ZELMOR devices on the managed host's segments
version_added: 1.2.0
description:
  - Runs C(zmifctl scan --json) on the managed host and returns the devices
    that answer, as the fact C(zmif_devices) and as C(devices).
  - Each device is the object zmifctl prints, with the adapter it answered on.
  - The filters are zmifctl's; each finds a part of a field, and upper or
    lower case does not matter.
  - The scan sends discovery frames only and changes no device, so it runs in
    check mode too.
author:
  - zmifsetup maintainers (@zelmor)
extends_documentation_fragment:
  - zelmor.zmif.zmifctl
options:
  product:
    description:
      - Only devices whose product name holds this text (C(ONSET), also
        written C(ZELMOR ONSET), or C(CHANT)).
    type: str
  serial:
    description:
      - Only devices whose serial number holds these hexadecimal digits
        (C(e000318) finds C(0E000318)).
    type: str
  mac:
    description:
      - Only devices whose MAC address holds these hexadecimal digits, written
        with colons, hyphens or dots (C(00:0a), C(02-00-5E-10-00-0A)).
    type: str
  ip:
    description:
      - Only devices whose address holds this text (C(198.18)), or lies in
        this subnet (C(198.18.0.0/24)).
    type: str
attributes:
  check_mode:
    support: full
    description: The scan sends only discovery frames and changes nothing.
  diff_mode:
    support: none
    description: Nothing changes.
notes:
  - A scan that finds no device, or none that passes the filters, is no
    failure; C(devices) is then empty. zmifctl's notes about adapters without
    link become warnings.
  - A scan whose list may be incomplete (the capture dropped frames, or an
    adapter went down) returns the devices found with C(complete=false) and a
    warning.
  - A value that no device can match (C(serial=12x)) fails with zmifctl's
    message.
'''

EXAMPLES = r'''
- name: List the devices of the site
  zelmor.zmif.zmif_scan:

- name: List the ONSET devices on the devices' adapter
  zelmor.zmif.zmif_scan:
    product: ONSET
    interface: [enp3s0]
    quiet_time: 2
  register: onsets

- name: Show their addresses
  ansible.builtin.debug:
    msg: "{{ onsets.devices | map(attribute='ip') | list }}"

- name: Fail when a device has no address yet
  ansible.builtin.assert:
    that: zmif_devices | selectattr('ip', 'equalto', '0.0.0.0') | list | length == 0
'''

RETURN = r'''
devices:
  description:
    - The devices that answered and pass the filters, as C(zmifctl scan --json)
      writes them.
  returned: always
  type: list
  elements: dict
  contains:
    product:
      description: The product name; bytes outside printable ASCII as C(\u00XX).
      type: str
      sample: ONSET
    serial:
      description: The serial number, eight hexadecimal digits.
      type: str
      sample: 0E000318
    mac:
      description: The MAC address, lower case with colons.
      type: str
      sample: 02:00:5e:10:00:03
    dhcp:
      description: Whether the device takes its address from DHCP.
      type: bool
      sample: false
    ip:
      description: The IPv4 address the device reports.
      type: str
      sample: 198.18.0.13
    netmask:
      description: Its mask.
      type: str
      sample: 255.255.255.0
    broadcast:
      description: Its broadcast address.
      type: str
      sample: 198.18.0.255
    interface:
      description: The managed host's adapter the device answered on.
      type: str
      sample: enp3s0
complete:
  description: False when the list may be incomplete (zmifctl's exit status 4).
  returned: always
  type: bool
  sample: true
rc:
  description: zmifctl's exit status (0, 2 when nothing was found, 4 when incomplete).
  returned: always
  type: int
  sample: 0
ansible_facts:
  description: The same list as C(devices).
  returned: always
  type: complex
  contains:
    zmif_devices:
      description: The devices, as in C(devices).
      type: list
      elements: dict
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.zelmor.zmif.plugins.module_utils import zmifctl

FILTERS = ('product', 'serial', 'mac', 'ip')


def scan_argv(module):
    argv = zmifctl.common_argv(module) + ['scan', '--json']
    for name in FILTERS:
        if module.params[name] is not None:
            argv += ['--' + name, module.params[name]]
    return argv


def main():
    argument_spec = dict(zmifctl.COMMON_ARGUMENT_SPEC)
    argument_spec.update((name, dict(type='str')) for name in FILTERS)
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True)

    argv = scan_argv(module)
    rc, out, err = zmifctl.run(module, argv)
    if rc == zmifctl.EXIT_NO_DEVICE:
        devices = []
    elif rc in (zmifctl.EXIT_OK, zmifctl.EXIT_INCOMPLETE):
        devices = zmifctl.parse_json(module, argv, rc, out, err)
        if not isinstance(devices, list):
            module.fail_json(msg='zmifctl printed no list of devices', rc=rc, cmd=argv,
                             stdout=out, stderr=err)
    else:
        zmifctl.fail(module, argv, rc, out, err)
    if err.strip():
        module.warn(err.strip())
    module.exit_json(changed=False, devices=devices, complete=rc != zmifctl.EXIT_INCOMPLETE,
                     rc=rc, ansible_facts=dict(zmif_devices=devices))


if __name__ == '__main__':
    main()
