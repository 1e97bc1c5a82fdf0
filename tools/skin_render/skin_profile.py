"""The profile card ("DeviceProfileItem") of every device page: a
CDeviceProfileUI holding the profile choice ("device_profile_combo"), the
button that opens the command menu ("profile_fun_spread_btn"), the name edit
with its rename button, the command menu ("profile_menu_layout", hidden until
opened: new, copy, delete, import, export, reset, factory settings) and the
page's feature tabs. make_skin.py puts it in place of the empty card; the
look follows the rest of the skin (the key card's look object passed in).

Two arrangements by the room the page gives the card: "wide" (mouse, mouse
pad, headset: three rows of 26, the menu one row) and "narrow" (keyboard,
264 wide beside its tabs: title, choice and name on rows of their own, the
menu two rows).
"""

# The command menu: (button name, text id), in the order the user sees.
COMMANDS = [("device_add_btn", "profile_add_text"), ("device_copy_btn", "profile_copy_text"),
            ("device_sub_btn", "profile_delete_text"), ("device_import_btn", "profile_import_text"),
            ("device_export_btn", "profile_export_text"), ("device_reset_btn", "profile_reset_text"),
            ("default_btn", "profile_default_text")]


def _indent(text, n):
    pad = " " * n
    return "\n".join(pad + line if line else line for line in text.split("\n"))


def _row(*children, name=None, height=26, hidden=False, filler=True):
    n = (' name="%s"' % name if name else "") + (' visible="false"' if hidden else "")
    body = "\n".join(_indent(c, 2) for c in children) + ("\n  <Control/>" if filler else "")
    return '<HorizontalLayout%s height="%d" childpadding="4">\n%s\n</HorizontalLayout>' % (n, height, body)


def _combo(look, width):
    return ('<Combo name="device_profile_combo" width="%d" height="26" font="8" textcolor="%s" bkcolor="%s"/>'
            % (width, look.argb(look.text), look.argb(look.raised)))


def _name_edit(look, width):
    return ('<Edit name="device_profile_name_edit" width="%d" height="26" maxchar="64" font="8" textcolor="%s" '
            'bkcolor="%s"/>' % (width, look.argb(look.text), look.argb(look.raised)))


def _title(look, width=None):
    w = ' width="%d"' % width if width else ""
    return ('<Label name="DeviceProfileItem_title"%s height="26" font="50" textid="page_profile_title" '
            'textcolor="%s" align="left vcenter"/>' % (w, look.argb(look.text)))


def profile_card(look, card_colour, tabs, arrangement="wide", size=""):
    """The card; `tabs` is the page's feature tab row, `size` extra
    attributes of the card (its width or height on the page)."""
    spread = look.button("profile_fun_spread_btn", "profile_menu_text", 60)
    save = look.button("device_profile_edit_save_btn", "profile_rename_text", 60)
    buttons = [look.button(name, text, 62) for name, text in COMMANDS]
    menu = ('<VerticalLayout name="profile_menu_layout" height="56" childpadding="4" visible="false">\n%s\n'
            '</VerticalLayout>' % "\n".join(_indent(_row(*r), 2) for r in (buttons[:4], buttons[4:])))
    if arrangement == "narrow":
        rows = [_title(look), _row(_combo(look, 196), spread), _row(_name_edit(look, 196), save), menu, tabs]
    else:
        rows = [_row(_title(look, 86), _combo(look, 130), spread, _name_edit(look, 100), save),
                _row(*buttons, name="profile_menu_layout", hidden=True), tabs]
    body = '<VerticalLayout childpadding="4">\n%s\n</VerticalLayout>' % "\n".join(_indent(r, 2) for r in rows)
    return ('<CDeviceProfileUI name="DeviceProfileItem"%s bkcolor="%s" inset="18,14,18,14">\n%s\n</CDeviceProfileUI>'
            % (size, look.argb(card_colour), _indent(body, 2)))
