# -*- coding: utf-8 -*-
# Copyright (C) 2026 ZELMOR. All rights reserved.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
module: zmif_device
short_description: Give a ZELMOR device DHCP or a static IPv4 address
version_added: 1.2.0
description:
  - Gives one device on the managed host's segments DHCP or a static address
    and mask, through zmifctl on that host, and reports whether the device
    took them.
  - The task runs zmifctl's one-row address plan (C(zmifctl apply --json)).
    It scans, finds the device by serial number (and MAC address), and sends
    nothing when the device already reports the wanted settings. The task
    is then not changed.
  - Otherwise zmifctl checks the new settings with the rules of
    C(zmifctl set) before sending. An address no device can use is refused.
    An address another device reports, or one outside the adapter's subnet,
    stops the task unless I(force) is set. The task fails with zmifctl's
    words, and nothing is sent.
  - After sending, zmifctl waits I(settle) seconds and scans again. The task
    fails when the device does not answer with the new settings.
author:
  - zmifsetup maintainers (@zelmor)
extends_documentation_fragment:
  - zelmor.zmif.zmifctl
options:
  serial:
    description:
      - The device's serial number, 1 to 8 hexadecimal digits (C(0012ABCD)).
      - Quote it in YAML. Unquoted, C(00000042) is read as a number.
    type: str
    required: true
  mac:
    description:
      - The device's MAC address, needed when several devices share the
        serial number (C(02:00:5e:10:00:0a) or C(02-00-5E-10-00-0A)).
    type: str
  dhcp:
    description:
      - C(true) has the device take its address from DHCP. Give either this
        or I(ip).
    type: bool
  ip:
    description:
      - The static address, as C(A.B.C.D) with I(mask), or as C(A.B.C.D/N)
        without it.
    type: str
  mask:
    description:
      - The network mask of a static address (C(255.255.255.0)).
    type: str
  broadcast:
    description:
      - The broadcast address of a static address. By default it is derived
        from the address and the mask.
    type: str
  force:
    description:
      - Send the settings despite a conflict (another device reports the
        address, or it is the managed host's own) or a warning (the address is
        outside the subnet of the adapter the device answered on). An address
        no device can use is refused all the same.
    type: bool
    default: false
  settle:
    description:
      - Seconds to wait after sending before the confirming scan
        (zmifctl's C(--settle)); zmifctl's default is 5.
    type: float
attributes:
  check_mode:
    support: full
    description:
      - zmifctl scans and runs every check (C(zmifctl apply --dry-run)), and
        sends no set-up request. The task fails as the real run would, and
        reports changed when the settings would be sent.
  diff_mode:
    support: full
    description: The device's settings before, and after (or as they would be).
notes:
  - The scan needs discovery frames, so check mode and an unchanged device
    still send those. Neither sends a set-up request.
  - For DHCP, the device keeps the address it reports until its DHCP lease
    changes it. A device on DHCP already counts as unchanged.
'''

EXAMPLES = r'''
- name: A static address and mask
  zelmor.zmif.zmif_device:
    serial: "0012ABCD"
    ip: 192.168.10.20
    mask: 255.255.255.0

- name: The same with the mask's length, through the devices' adapter
  zelmor.zmif.zmif_device:
    serial: "0012ABCD"
    ip: 192.168.10.20/24
    interface: [enp3s0]

- name: DHCP for the device of this serial and MAC address
  zelmor.zmif.zmif_device:
    serial: "0012ABCD"
    mac: 02:00:5e:10:00:0a
    dhcp: true

- name: Every device of the host's list, from the inventory
  zelmor.zmif.zmif_device:
    serial: "{{ item.serial }}"
    ip: "{{ item.ip }}"
    zmifctl: /usr/bin/zmifctl
  loop: "{{ zmif_wanted }}"
'''

RETURN = r'''
result:
  description:
    - What became of the device, in zmifctl's words.
    - C(unchanged) means it reported the settings already, and nothing was sent.
    - C(set) means it answers with the new settings.
    - C(to send) in check mode means they would be sent.
  returned: success
  type: str
  sample: set
serial:
  description: The device's serial number, as zmifctl writes it.
  returned: success
  type: str
  sample: 0012ABCD
mac:
  description: The device's MAC address.
  returned: success
  type: str
  sample: 02:00:5e:10:00:0a
before:
  description: The device as the first scan found it (an object of C(zmifctl scan --json)).
  returned: success
  type: dict
  sample: {"product": "ONSET", "serial": "0012ABCD", "mac": "02:00:5e:10:00:0a",
           "dhcp": false, "ip": "0.0.0.0", "netmask": "0.0.0.0",
           "broadcast": "0.0.0.0", "interface": "enp3s0"}
after:
  description: The device as the confirming scan found it; null when nothing was sent.
  returned: success
  type: dict
request:
  description: The settings asked for (dhcp, ip, netmask; broadcast empty when derived).
  returned: success
  type: dict
  sample: {"dhcp": false, "ip": "192.168.10.20", "netmask": "255.255.255.0", "broadcast": ""}
rc:
  description: zmifctl's exit status.
  returned: always
  type: int
  sample: 0
stderr:
  description: What zmifctl wrote on standard error (the checks' findings, a failure's reason).
  returned: always
  type: str
cmd:
  description: The argument vector zmifctl ran with.
  returned: always
  type: list
  elements: str
'''

import json

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.zelmor.zmif.plugins.module_utils import zmifctl

# The settings a diff shows, in this order.
SETTINGS = ('dhcp', 'ip', 'netmask', 'broadcast')


def plan_row(module):
    """The one row of the address plan zmifctl reads (its JSON form)."""
    params = module.params
    row = dict(serial=params['serial'])
    if params['mac'] is not None:
        row['mac'] = params['mac']
    if params['dhcp']:
        if params['ip'] is not None or params['mask'] is not None or params['broadcast'] is not None:
            module.fail_json(msg='dhcp: true takes no ip, mask or broadcast')
        row['dhcp'] = True
        return row
    if params['ip'] is None:
        module.fail_json(msg='give dhcp: true, or ip (with mask, or as A.B.C.D/N)')
    if '/' in params['ip'] and params['mask'] is not None:
        module.fail_json(msg='ip %s carries its mask already: leave out mask' % params['ip'])
    if '/' not in params['ip'] and params['mask'] is None:
        module.fail_json(msg='ip %s needs mask, or write it as A.B.C.D/N' % params['ip'])
    row['dhcp'] = False
    for name in ('ip', 'mask', 'broadcast'):
        if params[name] is not None:
            row[name] = params[name]
    return row


def apply_argv(module):
    argv = zmifctl.common_argv(module) + ['apply', '--json']
    if module.check_mode:
        argv.append('--dry-run')
    if module.params['force']:
        argv.append('--force')
    if module.params['settle'] is not None:
        argv += ['--settle', zmifctl.seconds_text(module.params['settle'])]
    return argv + ['-']  # the plan from standard input


def settings_text(settings):
    """A device's settings as the diff shows them, one a line."""
    if not settings:
        return ''
    lines = []
    for name in SETTINGS:
        if name not in settings or settings[name] == '':
            continue
        value = settings[name]
        lines.append('%s: %s' % (name, ('yes' if value else 'no') if name == 'dhcp' else value))
    return '\n'.join(lines) + '\n'


def predicted(row):
    """What a device will report after the request (check mode)."""
    request = row.get('request') or {}
    if request.get('dhcp'):
        return dict(dhcp=True)
    return request


def diff_of(row):
    before = row.get('before')
    after = row.get('after') if row.get('result') == 'set' else predicted(row)
    return dict(before=settings_text(before), after=settings_text(after),
                before_header='%s before' % row.get('serial', 'device'),
                after_header='%s after' % row.get('serial', 'device'))


def main():
    argument_spec = dict(zmifctl.COMMON_ARGUMENT_SPEC)
    argument_spec.update(
        serial=dict(type='str', required=True),
        mac=dict(type='str'),
        dhcp=dict(type='bool'),
        ip=dict(type='str'),
        mask=dict(type='str'),
        broadcast=dict(type='str'),
        force=dict(type='bool', default=False),
        settle=dict(type='float'),
    )
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True)

    row = plan_row(module)
    argv = apply_argv(module)
    rc, out, err = zmifctl.run(module, argv, data=json.dumps([row]))
    report = None
    if out.strip():
        report = zmifctl.parse_json(module, argv, rc, out, err)
    if not isinstance(report, list) or len(report) != 1:
        report = None
    answer = report[0] if report else {}
    result = answer.get('result')
    # A request that went out changed the device, confirmed or not.
    changed = result in ('set', 'not confirmed', 'to send')
    outcome = dict(changed=changed, rc=rc, cmd=argv, stderr=err)
    if answer:
        outcome.update(result=result, serial=answer.get('serial'), mac=answer.get('mac'),
                       before=answer.get('before'), after=answer.get('after'),
                       request=answer.get('request'))
        if module._diff and result in ('set', 'to send'):
            outcome['diff'] = diff_of(answer)
    if rc != zmifctl.EXIT_OK or result not in ('set', 'unchanged', 'to send'):
        module.fail_json(msg=zmifctl.message_of(rc, err), stdout=out, **outcome)
    module.exit_json(**outcome)


if __name__ == '__main__':
    main()
