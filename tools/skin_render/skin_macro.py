"""The macro editor's card ("MacroControlItem", a CMacroControlUI) on the
mouse's and the keyboard's page: the macro names on the left with their
buttons, the selected macro's rows on the right (the program fills
"macro_action_list" with a window of rows) with the row, record and
cursor-move controls under them."""


def macro_card(card, indent, look):
    """`card` and `indent` are make_skin's helpers; `look` holds its colours
    (argb strings) and the toggle and check attributes."""
    text, text2, raised, accent = look["text"], look["text2"], look["raised"], look["accent"]
    edit = 'font="8" textcolor="%s" bkcolor="%s"' % (text, raised)

    def button(name, textid, width):
        return ('<Button name="%s" width="%d" height="24" font="8" textid="%s" textcolor="%s" bkcolor="%s" '
                'hotbkcolor="%s"/>' % (name, width, textid, text, raised, look["line"]))

    def row(items, height=24, padding=4):
        return ('<HorizontalLayout height="%d" childpadding="%d">\n%s\n  <Control/>\n</HorizontalLayout>'
                % (height, padding, "\n".join("  " + i for i in items)))

    names = ('<VerticalLayout name="macro_name_tab" width="190" childpadding="4">\n'
             '  <List name="macro_name_list" bkcolor="%s"/>\n'
             '  <Edit name="macro_edit_macroname" height="24" maxchar="32" %s/>\n'
             '%s\n%s\n'
             '</VerticalLayout>'
             % (look["sunken"], edit,
                indent(row([button("macro_btn_name_add", "macro_add", 58), button("macro_btn_name_sub", "macro_delete", 58),
                            button("macro_btn_name_edit", "macro_rename", 62)]), 2),
                indent(row([button("macro_btn_import", "macro_import", 90), button("macro_btn_export", "macro_export", 90)]),
                       2)))
    rows = row([button("macro_btn_up", "macro_row_up", 44), button("macro_btn_down", "macro_row_down", 44),
                button("macro_btn_uptop", "macro_row_top", 44), button("macro_btn_downbottom", "macro_row_bottom", 50),
                button("macro_btn_delete", "macro_row_delete", 50), button("macro_btn_deleteall", "macro_row_clear", 58)])
    record = row(['<Button name="macro_btn_starredio" width="80" height="24" font="8" textid="macro_record" '
                  'textcolor="#FFFFFFFF" bkcolor="%s"/>' % accent,
                  '<Button name="macro_btn_stopredio" width="80" height="24" font="8" textid="macro_stop" '
                  'textcolor="#FFFFFFFF" bkcolor="%s" visible="false"/>' % accent,
                  '<HorizontalLayout name="macro_tab_macrodelay_edit" width="170" childpadding="4">\n'
                  '    <CheckBox name="macro_check_time" width="110" textid="macro_fixed_delay" %s/>\n'
                  '    <Edit name="macro_fixed_time_edit" width="52" numberonly="true" maxchar="5" text="50" %s/>\n'
                  '  </HorizontalLayout>' % (look["toggle"], edit),
                  button("macro_btn_save", "macro_save", 50), button("macro_btn_cancel", "macro_cancel", 56)])
    moves = []
    for direction in ("x_left", "x_right", "y_up", "y_down"):
        moves.append('<Edit name="mouse_%s_edit" width="34" numberonly="true" maxchar="3" text="10" %s/>' % (direction, edit))
        key = {"x_left": "moveleftkey", "x_right": "moverightkey", "y_up": "moveupkey", "y_down": "movedownkey"}[direction]
        moves.append(button("macro_inset_%s_btn" % key, "macro_move_" + direction.split("_")[1], 44))
    actions = ('<VerticalLayout childpadding="4">\n'
               '  <VerticalLayout name="macro_tab_macroaction_edit" height="240">\n'
               '    <List name="macro_action_list" bkcolor="%s"/>\n'
               '  </VerticalLayout>\n'
               '  <Label name="macro_rows_info" height="16" font="8" textcolor="%s" align="right vcenter"/>\n'
               '  <HorizontalLayout name="macro_action_layout" height="24">\n%s\n  </HorizontalLayout>\n'
               '%s\n'
               '  <HorizontalLayout name="mouse_move_layout" height="24">\n%s\n  </HorizontalLayout>\n'
               '  <Label name="macro_capture_notice" height="18" font="8" textcolor="%s" align="left vcenter" visible="false"/>\n'
               '  <Label name="macro_notice" height="18" font="8" textcolor="%s" align="left vcenter" visible="false"/>\n'
               '</VerticalLayout>'
               % (look["sunken"], text2, indent(rows, 4), indent(record, 2), indent(row(moves, padding=3), 4), text2,
                  accent))
    body = '<HorizontalLayout childpadding="12">\n%s\n%s\n</HorizontalLayout>' % (indent(names, 2), indent(actions, 2))
    return card("MacroControlItem", "page_macro_title", "page_macro_hint", tag="CMacroControlUI", body=body,
                hint_height=18)
