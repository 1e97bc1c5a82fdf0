"""The key assignment card ("KeySetControlItem") of the mouse and keyboard
pages: a CKeySetControlUI holding the function choice, the twelve function
pages of "function_switch_tablayout" (the page index is each function item's
user data) and the four key buttons. make_skin.py puts it in place of the
empty card; the look follows the rest of the skin (colours passed in).

The card is laid out to fit the keyboard page's lower row as well as the
mouse page's column: a title row, one row for the function, two rows for
the page, one row of buttons.
"""

# Function items: (page, text id). The order is the one the user sees.
FUNCTIONS = [(0, "keyset_fn_default"), (1, "keyset_fn_mouse"), (6, "keyset_fn_keyboard"),
             (11, "keyset_fn_combo"), (7, "keyset_fn_media"), (8, "keyset_fn_system"),
             (9, "keyset_fn_macro"), (4, "keyset_fn_dpi"), (5, "keyset_fn_fire"),
             (3, "keyset_fn_wheel"), (2, "keyset_fn_swing"), (10, "keyset_fn_gun")]

# Rows of the key tables, in table order.
MOUSE_BUTTONS = ["keyset_mouse_left", "keyset_mouse_middle", "keyset_mouse_right", "keyset_mouse_forward",
                 "keyset_mouse_back"]
DPI_FUNCTIONS = ["keyset_dpi_1", "keyset_dpi_2", "keyset_dpi_3"]
SYSTEM_KEYS = ["keyboard_key_Power", "keyboard_key_Sleep", "keyboard_key_Wakeup"]
MEDIA_KEYS = ["keyboard_key_Launch Media Select", "keyboard_key_Media Play Pause", "keyboard_key_Media Stop",
              "keyboard_key_Media Prev Track", "keyboard_key_Media Next Track", "keyboard_key_Volume Down",
              "keyboard_key_Volume Up", "keyboard_key_Volume Mute", "keyboard_key_Browaer Home",
              "keyboard_key_Browser Refresh", "wed_stop", "keyboard_key_Browser Back",
              "keyboard_key_Browser ForWard", "keyboard_key_Browser Favorites", "keyboard_key_Browser Search",
              "keyboard_key_Computer", "keyboard_key_Launch App2", "keyboard_key_Launch Mail"]
COMBO_KEYS = ["O", "N", "Z", "S", "C", "X", "V", "F", "A", "-", "="]
GUN_KEYS = ["keyset_gun_1", "keyset_gun_2", "keyset_gun_3", "keyset_gun_4"]
REPEAT_MODES = ["keyset_repeat_0", "keyset_repeat_1", "keyset_repeat_2", "keyset_repeat_3", "keyset_repeat_4"]
MODIFIERS = ["keyset_mod_none", "keyset_mod_ctrl", "keyset_mod_shift", "keyset_mod_alt", "keyset_mod_win"]


def _attr(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace('"', "&quot;")


# Set by keyset_card: the colours of the lists.
_COMBO_LOOK = ""


def _combo(name, items, width=200, literal=False, userdata=None):
    rows = []
    for i, item in enumerate(items):
        data = ' userdata="%d"' % userdata[i] if userdata else ""
        if literal:
            rows.append('  <ListLabelElement text="%s"%s/>' % (_attr(item), data))
        else:
            rows.append('  <ListLabelElement textid="%s"%s/>' % (_attr(item), data))
    head = '<Combo name="%s" width="%d" height="26" font="8"%s' % (name, width, _COMBO_LOOK)
    return ('%s>\n%s\n</Combo>' % (head, "\n".join(rows))) if rows else head + "/>"


class Look:
    def __init__(self, text, text2, accent, raised, toggle, argb):
        self.text, self.text2, self.accent, self.raised, self.toggle, self.argb = text, text2, accent, raised, toggle, argb

    def label(self, textid, width=None):
        w = ' width="%d"' % width if width else ""
        return ('<Label%s height="26" font="8" textid="%s" textcolor="%s" align="left vcenter"/>'
                % (w, textid, self.argb(self.text2)))

    def edit(self, name, width=52, maxchar=3):
        return ('<Edit name="%s" width="%d" height="26" numberonly="true" maxchar="%d" font="8" textcolor="%s" '
                'bkcolor="%s"/>' % (name, width, maxchar, self.argb(self.text), self.argb(self.raised)))

    def button(self, name, textid, width=96, enabled=True):
        # The save buttons start disabled: nothing waits to be saved yet.
        return ('<Button name="%s" width="%d" height="26" textid="%s" font="8" textcolor="%s" '
                'normalimage="common/keyset_button.svg" hotimage="common/keyset_button_hot.svg" '
                'disabledimage="common/keyset_button_disabled.svg"%s/>'
                % (name, width, textid, self.argb("#FFFFFF"), "" if enabled else ' enabled="false"'))


def _row(*children, height=26, name=None, hidden=False):
    n = (' name="%s"' % name if name else "") + (' visible="false"' if hidden else "")
    return ('<HorizontalLayout%s height="%d" childpadding="6">\n%s\n  <Control/>\n</HorizontalLayout>'
            % (n, height, "\n".join(_indent(c, 2) for c in children)))


def _page(*rows):
    return '<VerticalLayout childpadding="4">\n%s\n  <Control/>\n</VerticalLayout>' % "\n".join(
        _indent(r, 2) for r in rows)


def _indent(text, n):
    pad = " " * n
    return "\n".join(pad + line if line else line for line in text.split("\n"))


def _move_page(look, kind, directions):
    """Swing (page 2) or wheel (page 3): direction, count, delay and speed."""
    return _page(
        _row(look.label("keyset_direction_text", 70), _combo("keyset_mouse%s_combo" % kind, directions, 120),
             look.label("keyset_count_text", 50), look.edit("keyset_mouse%s_num_edit" % kind)),
        _row(look.label("keyset_delay_text", 70), look.edit("keyset_mouse%s_delay_edit" % kind),
             look.label("keyset_speed_text", 50), look.edit("keyset_mouse%s_speed_edit" % kind),
             look.label("keyset_nibble_hint")))


def keyset_card(look, card_colour):
    global _COMBO_LOOK
    _COMBO_LOOK = ' textcolor="%s" bkcolor="%s"' % (look.argb(look.text), look.argb(look.raised))
    pages = [
        _page(_row(look.label("keyset_page_default_text"))),
        _page(_row(look.label("keyset_button_text", 70), _combo("keyset_mousekey_combo", MOUSE_BUTTONS))),
        _move_page(look, "swing", ["keyset_swing_dir_0", "keyset_swing_dir_1"]),
        _move_page(look, "wheel", ["keyset_wheel_dir_0", "keyset_wheel_dir_1"]),
        _page(_row(look.label("keyset_dpi_text", 70), _combo("keyset_mousedpi_combo", DPI_FUNCTIONS))),
        _page(_row(look.label("keyset_interval_text", 70), look.edit("keyset_mousefire_interval_edit"),
                   look.label("keyset_count_text", 50), look.edit("keyset_mousefire_num_edit"))),
        _page(_row(look.label("keyset_key_text", 70),
                   '<Edit name="keyset_keyboard_text_edit" width="160" height="26" font="8" textcolor="%s" '
                   'bkcolor="%s"/>' % (look.argb(look.text), look.argb(look.raised)),
                   '<Label name="keyset_capture_hint" height="26" font="8" textid="keyset_capture_window_only" '
                   'textcolor="%s" align="left vcenter" visible="false"/>' % look.argb(look.accent)),
              _row(*['<Option name="key_ComBox_check_%d" width="60" height="24" group="keyset_modifier" textid="%s" %s/>'
                     % (i, m, look.toggle) for i, m in enumerate(MODIFIERS)])),
        _page(_row(look.label("keyset_media_text", 70), _combo("keyset_media_combo", MEDIA_KEYS))),
        _page(_row(look.label("keyset_system_text", 70), _combo("keyset_system_combo", SYSTEM_KEYS))),
        _page(_row(look.label("keyset_macro_text", 70), _combo("keyset_macro_combo", [], 160),
                   _combo("keyset_macro_over_combo", REPEAT_MODES, 190)),
              _row(look.label("keyset_cycles_text", 150), look.edit("keyset_macro_cycle_edit"),
                   name="keyset_macro_cycle_layout", hidden=True)),
        _page(_row(look.label("keyset_gun_text", 70), _combo("keyset_gunkey_combo", GUN_KEYS))),
        _page(_row(look.label("keyset_combo_text", 70),
                   _combo("keyset_combokey_combo", ["Ctrl+" + k for k in COMBO_KEYS], literal=True))),
    ]
    tabs = '<TabLayout name="function_switch_tablayout" height="56">\n%s\n</TabLayout>' % "\n".join(
        _indent(p, 2) for p in pages)
    function = _row(look.label("keyset_function_text", 70),
                    _combo("keyset_function_combo", [t for _, t in FUNCTIONS], 200,
                           userdata=[p for p, _ in FUNCTIONS]))
    buttons = _row(look.button("key_butt_keydefalut", "keyset_btn_default"),
                   look.button("key_butt_keycancel", "keyset_btn_cancel", enabled=False),
                   look.button("key_butt_keysave", "keyset_btn_apply", enabled=False),
                   look.button("key_butt_prosave", "keyset_btn_save", 130, enabled=False))
    editor = ('<VerticalLayout name="keyset_layout" childpadding="4" visible="false">\n%s\n</VerticalLayout>'
              % "\n".join(_indent(x, 2) for x in (function, tabs, buttons)))
    title = ('<HorizontalLayout height="26" childpadding="8">\n'
             '  <Label name="KeySetControlItem_title" width="170" height="26" font="50" textid="page_keys_title" '
             'textcolor="%s" align="left vcenter"/>\n'
             '  <Label name="keyset_notice_text" height="26" font="8" textcolor="%s" align="left vcenter" '
             'visible="false"/>\n'
             '</HorizontalLayout>' % (look.argb(look.text), look.argb(look.accent)))
    hint = ('<Label name="KeySetControlItem_hint" height="18" font="8" textid="page_keys_hint" textcolor="%s" '
            'align="left top"/>' % look.argb(look.text2))
    body = '<VerticalLayout childpadding="4">\n%s\n</VerticalLayout>' % "\n".join(
        _indent(x, 2) for x in (title, hint, editor))
    return ('<CKeySetControlUI name="KeySetControlItem" bkcolor="%s" inset="18,14,18,14">\n%s\n</CKeySetControlUI>'
            % (look.argb(card_colour), _indent(body, 2)))


def keyset_images(out, skin):
    """The key card's buttons: raised, the accent under the pointer, and
    sunk into the card while there is nothing to do."""
    for name, fill, edge in (("keyset_button", skin.RAISED, skin.RAISED), ("keyset_button_hot", skin.ACCENT, skin.ACCENT),
                             ("keyset_button_disabled", skin.CARD, skin.LINE)):
        out.write("common/%s.svg" % name, skin.svg(96, 26, '<rect x="0.5" y="0.5" width="95" height="25" fill="%s" '
                                                           'stroke="%s"/>' % (fill, edge)))
