"""The shooting card ("ShootControlItem") of the mouse page: a CShootControlUI
holding the four gun choices with a page per gun, the thirty bullet choices,
the editor of the chosen bullet (horizontal and vertical movement with their
directions, the delay) and the import, export, reset and save buttons.
make_skin.py puts it in place of the empty card; the look follows the rest
of the skin (the key card's look object and the card colour passed in).
"""

GUNS = 4
BULLETS = 30
BULLETS_PER_ROW = 10


def _indent(text, n):
    pad = " " * n
    return "\n".join(pad + line if line else line for line in text.split("\n"))


def _row(*children, height=26, name=None, padding=6):
    n = ' name="%s"' % name if name else ""
    return ('<HorizontalLayout%s height="%d" childpadding="%d">\n%s\n  <Control/>\n</HorizontalLayout>'
            % (n, height, padding, "\n".join(_indent(c, 2) for c in children)))


def shoot_card(look, card_colour):
    guns = _row(*['<Option name="shoot_gun_op_%d" width="70" height="26" group="shoot_gun" textid="shoot_gun_%d"%s %s/>'
                  % (g, g + 1, ' selected="true"' if g == 0 else "", look.toggle) for g in range(GUNS)])
    pages = "\n".join('  <VerticalLayout>\n    %s\n  </VerticalLayout>' % look.label("shoot_gun_page_%d" % (g + 1))
                      for g in range(GUNS))
    gun_pages = '<TabLayout name="shoot_image_display_switch" height="26">\n%s\n</TabLayout>' % pages
    stepper = _row(look.label("shoot_bullet_text", 60),
                   look.button("bullet_selected_prev", "shoot_prev_text", 60),
                   '<Label name="bullet_select_index" width="40" height="26" font="8" text="1" textcolor="%s" '
                   'align="center vcenter"/>' % look.argb(look.text),
                   look.button("bullet_selected_next", "shoot_next_text", 60))
    grid = []
    for first in range(0, BULLETS, BULLETS_PER_ROW):
        grid.append(_row(*['<Option name="bullet_op_%d" width="30" height="22" group="shoot_bullet" text="%d" %s/>'
                           % (b, b + 1, look.toggle) for b in range(first, first + BULLETS_PER_ROW)],
                         height=22, padding=3))
    axis = []
    for axis_name, label, move in (("x", "shoot_x_text", "mouse_move_to_right_text"),
                                   ("y", "shoot_y_text", "mouse_move_to_down_text")):
        axis.append(_row(look.label(label, 80), look.edit("bullet_%s_eidt" % axis_name, maxchar=5),
                         '<CheckBox name="bullet_%s_check" width="130" height="24" textid="%s" %s/>'
                         % (axis_name, move, look.toggle)))
    delay = _row(look.label("shoot_delay_text", 80), look.edit("bullet_delay_eidt", maxchar=5),
                 look.label("shoot_delay_unit"))
    editor = ('<VerticalLayout name="bullet_edit_layout" childpadding="4">\n%s\n</VerticalLayout>'
              % "\n".join(_indent(x, 2) for x in [stepper] + grid + axis + [delay]))
    buttons = _row(look.button("shootdate_import_btn", "shoot_import_text", 80),
                   look.button("shootdate_export_btn", "shoot_export_text", 80),
                   look.button("shootdate_reset_btn", "shoot_reset_text", 80),
                   look.button("shootdate_save_btn", "shoot_save_text", 120))
    title = ('<HorizontalLayout height="26" childpadding="8">\n'
             '  <Label name="ShootControlItem_title" width="170" height="26" font="50" textid="page_shoot_title" '
             'textcolor="%s" align="left vcenter"/>\n'
             '  <Label name="shoot_notice_text" height="26" font="8" textcolor="%s" align="left vcenter" '
             'visible="false"/>\n'
             '</HorizontalLayout>' % (look.argb(look.text), look.argb(look.accent)))
    hint = ('<Label name="ShootControlItem_hint" height="18" font="8" textid="page_shoot_hint" textcolor="%s" '
            'align="left top"/>' % look.argb(look.text2))
    body = '<VerticalLayout childpadding="4">\n%s\n</VerticalLayout>' % "\n".join(
        _indent(x, 2) for x in (title, hint, guns, gun_pages, editor, buttons))
    return ('<CShootControlUI name="ShootControlItem" bkcolor="%s" inset="18,14,18,14">\n%s\n</CShootControlUI>'
            % (look.argb(card_colour), _indent(body, 2)))
