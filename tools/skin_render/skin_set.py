"""The settings window (XML/setwnd.xml, 630 x 500 in 96-DPI units) and the
row of its update list (XML/CustomControlXML/device_Update_list_item.xml,
50 units high), with the few pictures they name. Called by make_skin.py with
its output and theme; the title bar, fonts and buttons are the other small
windows' (skin_windows.py).

The window: the language combo "Language_combox_info"; the update page with
its overall status ("update_status_ring" while the check runs, then
"update_status_image" and the text "Update_Status_text"); the tab layout
"get_update_tab_layout": page 0 the list "device_update_list_info" with
"laterbtn" and "update_fw_and_ap" (shown and enabled only while a row is
ticked), page 1 the confirmation with "update_OK_btn". "update_tishi_layout"
is a hint band the window can show above the tabs; "set_in_update_wnd_btn"
hides it.

A row: the check box "check_name_select" carrying the row's name, the
installed version "OldRev", the offered version "updateRev" (in a column of
its own that keeps its width while the version is hidden), the state text
"update_status_text", the progress pair "update_status_ing" and
"update_progress_value", and the done mark "update_status_ok". The columns
of the list header have the rows' widths.
"""

import skin_windows

W, H = 630, 500
ROW_H = 50
# Column widths of a row and of the list header, 96-DPI units.
COL_NAME, COL_OLD, COL_NEW = 150, 100, 100


def pictures(out, base):
    ring = ('<circle cx="10" cy="10" r="7" fill="none" stroke="%s" stroke-width="3"/>\n'
            '<path d="M10 3 A7 7 0 0 1 17 10" fill="none" stroke="%s" stroke-width="3" stroke-linecap="round"/>'
            % (base.LINE, base.ACCENT))
    out.write("common/update_ring.svg", base.svg(20, 20, ring))
    done = ('<circle cx="10" cy="10" r="9" fill="%s"/>\n'
            '<path d="M5.5 10.5 L8.5 13.5 L14.5 7" fill="none" stroke="%s" stroke-width="2.2" '
            'stroke-linecap="round" stroke-linejoin="round"/>' % (base.ACCENT, base.TEXT))
    out.write("common/update_done.svg", base.svg(20, 20, done))
    # The row's check box: the box at the left of the name column, drawn over
    # the column's whole size so it keeps its shape at every DPI.
    box = '<rect x="1" y="%d" width="16" height="16" rx="2" fill="%s" stroke="%s" stroke-width="2"/>'
    tick = ('<path d="M4.5 %s L7.5 %s L13.5 %s" fill="none" stroke="%s" stroke-width="2" stroke-linecap="round" '
            'stroke-linejoin="round"/>')
    top = (ROW_H - 18) // 2
    for name, fill, stroke, ticked in (("row_check_off", base.CARD, base.TEXT3, False),
                                       ("row_check_hot", base.RAISED, base.TEXT2, False),
                                       ("row_check_on", base.ACCENT, base.ACCENT, True)):
        body = box % (top, fill, stroke)
        if ticked:
            body += "\n" + tick % (base.fmt(top + 9), base.fmt(top + 12), base.fmt(top + 5), base.TEXT)
        out.write("common/%s.svg" % name, base.svg(COL_NAME, ROW_H, body))


def row(base):
    look = skin_windows.look(base)
    return ('<?xml version="1.0" encoding="utf-8"?>\n' + base.GENERATED + """
<!-- One row of the settings window's update list, 50 units high: the content
     of a CUpdateInfoListItemUI. -->
<HorizontalLayout name="update_row_content" height="%(row_h)d" inset="8,0,8,0" childpadding="6">
  <CheckBox name="check_name_select" width="%(col_name)d" font="7" textcolor="%(text)s" align="center vcenter"
            normalimage="common/row_check_off.svg" hotimage="common/row_check_hot.svg"
            selectedimage="common/row_check_on.svg" selectedhotimage="common/row_check_on.svg"/>
  <Label name="OldRev" width="%(col_old)d" font="8" textcolor="%(text2)s" align="left vcenter"/>
  <Container name="update_rev_column" width="%(col_new)d">
    <Label name="updateRev" font="8" textcolor="%(text)s" align="left vcenter" visible="false"/>
  </Container>
  <Label name="update_status_text" font="8" textcolor="%(text2)s" align="left vcenter"/>
  <Progress name="update_status_ing" width="80" padding="0,21,0,21" min="0" max="100" value="0" bkcolor="%(line)s" forecolor="%(accent)s" visible="false"/>
  <Label name="update_progress_value" width="44" font="8" textcolor="%(text)s" align="right vcenter" visible="false"/>
  <Label name="update_status_ok" width="20" padding="0,15,0,15" bkimage="common/update_done.svg" visible="false"/>
</HorizontalLayout>
""") % dict(look, row_h=ROW_H, col_name=COL_NAME, col_old=COL_OLD, col_new=COL_NEW)


def window(base):
    look = skin_windows.look(base)
    chrome = "".join('      <Button name="%s" width="32" visible="false"/>\n' % n
                     for n in ("menubtn", "homepage_btn", "minbtn", "maxbtn", "restorebtn"))
    header = "".join(
        '          <Label name="%s" %s font="8" textid="%s" textcolor="%%(text3)s" align="%s vcenter"/>\n'
        % (name, width, textid, align) for name, width, textid, align in (
            ("update_head_name", 'width="%d"' % COL_NAME, "update_col_name", "center"),
            ("update_head_old", 'width="%d"' % COL_OLD, "update_col_installed", "left"),
            ("update_head_new", 'width="%d"' % COL_NEW, "update_col_offered", "left"),
            ("update_head_state", "", "update_col_state", "left")))
    return ('<?xml version="1.0" encoding="utf-8"?>\n' + base.GENERATED + """
<!-- The settings window, 630 x 500 in 96-DPI units: the language, and the
     update list of the connected devices and the program. -->
<Window size="630,500" mininfo="630,500" caption="0,0,0,44">
""" + skin_windows.FONTS + """  <VerticalLayout name="set_root" bkcolor="%(bg0)s">
""" + skin_windows.title_bar("set_title", "set_title", 44, chrome) + """    <VerticalLayout name="set_body" inset="24,16,24,16" childpadding="12">
      <HorizontalLayout name="set_language_row" height="30" childpadding="12">
        <Label name="set_language_label" width="150" font="7" textid="set_language" textcolor="%(text2)s" align="left vcenter"/>
        <Combo name="Language_combox_info" width="220" height="30" font="8" textcolor="%(text)s" bkcolor="%(raised)s"/>
        <Control/>
      </HorizontalLayout>
      <Control height="1" bkcolor="%(line)s"/>
      <HorizontalLayout name="update_status_row" height="28" childpadding="8">
        <Label name="set_update_label" width="150" font="7" textid="set_update" textcolor="%(text2)s" align="left vcenter"/>
        <Label name="update_status_ring" width="20" padding="0,4,0,4" bkimage="common/update_ring.svg"/>
        <Label name="update_status_image" width="20" padding="0,4,0,4" bkimage="common/update_done.svg" visible="false"/>
        <Label name="Update_Status_text" font="8" textcolor="%(text)s" align="left vcenter"/>
      </HorizontalLayout>
      <HorizontalLayout name="update_tishi_layout" height="32" inset="12,0,4,0" childpadding="8" bkcolor="%(card)s" visible="false">
        <Label name="update_tishi_text" font="8" textid="update_tishi" textcolor="%(text2)s" align="left vcenter"/>
        <Button name="set_in_update_wnd_btn" width="24" normalimage="image/close.svg" hotbkcolor="%(raised)s"/>
      </HorizontalLayout>
      <TabLayout name="get_update_tab_layout">
        <VerticalLayout name="update_list_page" childpadding="6">
          <HorizontalLayout name="update_list_header" height="24" inset="8,0,8,0" childpadding="6">
""" + header + """          </HorizontalLayout>
          <List name="device_update_list_info" bkcolor="%(card)s"/>
          <HorizontalLayout name="update_list_buttons" height="36" childpadding="12">
            <Control/>
            """ + skin_windows.BUTTON_PLAIN % ("laterbtn", "set_later") + """
            """ + (skin_windows.BUTTON_OK % ("update_fw_and_ap", "update_now")).replace(
                "/>", ' enabled="false" visible="false"/>') + """
          </HorizontalLayout>
        </VerticalLayout>
        <VerticalLayout name="update_confirm_page" childpadding="12">
          <Label name="update_confirm_text" height="120" font="7" textid="update_confirm" textcolor="%(text)s" align="left top"/>
          <Control/>
          <HorizontalLayout name="update_confirm_buttons" height="36" childpadding="12">
            <Control/>
            """ + skin_windows.BUTTON_OK % ("update_OK_btn", "ok") + """
          </HorizontalLayout>
        </VerticalLayout>
      </TabLayout>
    </VerticalLayout>
  </VerticalLayout>
</Window>
""") % look


def settings_window(out, base):
    """`base` is make_skin: its output helpers and theme."""
    pictures(out, base)
    out.write("XML/setwnd.xml", window(base))
    out.write("XML/CustomControlXML/device_Update_list_item.xml", row(base))
