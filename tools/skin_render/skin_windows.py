"""The small modal windows: the message window (XML/MsgWnd.xml, resource
"XML_MSG"), the about window (XML/AboutWnd.xml) and the audio-light window
(XML/music.xml). Called by make_skin.py with its output and theme. Sizes are
in 96-DPI units: the message window 420 x 220, the about window 800 x 572,
the audio-light window 369 x 276.
"""


def look(base):
    a = base.argb
    return {"bg0": a(base.BG0), "bg1": a(base.BG1), "card": a(base.CARD), "raised": a(base.RAISED),
            "line": a(base.LINE), "text": a(base.TEXT), "text2": a(base.TEXT2), "text3": a(base.TEXT3),
            "accent": a(base.ACCENT), "toggle": base.TOGGLE}


def title_bar(name, textid, height, chrome=""):
    return ('    <HorizontalLayout name="%s" height="%d" bkcolor="%%(bg1)s" inset="16,4,6,4" childpadding="4">\n'
            '      <Label name="%s" font="50" textid="%s" textcolor="%%(text)s" align="left vcenter"/>\n'
            '%s'
            '      <Button name="closebtn" width="%d" normalimage="image/close.svg" hotbkcolor="%%(accent)s"/>\n'
            '    </HorizontalLayout>\n'
            '    <Control height="1" bkcolor="%%(line)s"/>\n' % (name + "_bar", height, name, textid, chrome, height - 8))


FONTS = """  <Font name="DejaVu Sans" size="14" default="true"/>
  <Font id="7" name="DejaVu Sans" size="14"/>
  <Font id="8" name="DejaVu Sans" size="12"/>
  <Font id="50" name="DejaVu Sans" size="16" bold="true"/>
  <Font id="51" name="DejaVu Sans" size="24" bold="true"/>
"""

BUTTON_OK = ('<Button name="%s" width="112" font="7" textid="%s" textcolor="#FFFFFFFF" bkcolor="%%(accent)s" '
             'hotbkcolor="#FFFF7A47"/>')
BUTTON_PLAIN = ('<Button name="%s" width="112" font="7" textid="%s" textcolor="%%(text)s" bkcolor="%%(raised)s" '
                'hotbkcolor="%%(line)s"/>')


def message(base):
    return ('<?xml version="1.0" encoding="utf-8"?>\n' + base.GENERATED + """
<!-- The message window, 420 x 220 in 96-DPI units. -->
<Window size="420,220" mininfo="420,220" caption="0,0,0,40">
""" + FONTS + """  <VerticalLayout name="msg_root" bkcolor="%(bg0)s">
""" + title_bar("MessageTitle", "msg_caption", 40) + """    <Label name="MessageText" font="7" textcolor="%(text)s" align="left vcenter" padding="20,12,20,0"/>
    <HorizontalLayout name="msg_buttons" height="62" inset="20,12,20,18" childpadding="12">
      <Control/>
      """ + BUTTON_PLAIN % ("cancel_btn", "msg_cancel") + """
      """ + BUTTON_OK % ("confirm_btn", "ok") + """
    </HorizontalLayout>
  </VerticalLayout>
</Window>
""") % look(base)


def about(base):
    chrome = "".join('      <Button name="%s" width="32" visible="false"/>\n' % n
                     for n in ("menubtn", "minbtn", "maxbtn", "restorebtn"))
    return ('<?xml version="1.0" encoding="utf-8"?>\n' + base.GENERATED + """
<!-- The about window, 800 x 572 in 96-DPI units. -->
<Window size="800,572" mininfo="800,572" caption="0,0,0,44">
""" + FONTS + """  <VerticalLayout name="about_root" bkcolor="%(bg0)s">
""" + title_bar("about_title", "about_title", 44, chrome) + """    <VerticalLayout name="about_body" inset="48,72,48,40" childpadding="14">
      <Label name="about_program" height="40" font="51" textid="main_title" textcolor="%(text)s" align="left vcenter"/>
      <Label name="software_ver_label" height="24" font="7" textcolor="%(text)s" align="left vcenter"/>
      <Label name="about_build_label" height="22" font="8" textcolor="%(text2)s" align="left vcenter"/>
      <Label name="about_licence_label" height="44" font="8" textid="about_licence" textcolor="%(text2)s" align="left top"/>
      <Label name="text_test" height="1" visible="false"/>
      <Button name="homepage_btn" height="1" visible="false"/>
      <Control/>
    </VerticalLayout>
  </VerticalLayout>
</Window>
""") % look(base)


def music(base):
    rows = "\n".join(
        '      <HorizontalLayout height="24" childpadding="10">\n'
        '        <Option name="audio_select_tab%d" width="92" height="24" group="audio_styles" '
        'textid="music_style_%d" %%(toggle)s/>\n'
        '        <Edit name="audio_edit_name%d" height="24" maxchar="32" font="8" textcolor="%%(text)s" bkcolor="%%(raised)s"/>\n'
        '      </HorizontalLayout>' % (n, n, n) for n in range(1, 5))
    sliders = "\n".join(
        '      <HorizontalLayout height="20" childpadding="10">\n'
        '        <Label width="92" font="8" textid="music_%s" textcolor="%%(text2)s" align="left vcenter"/>\n'
        '        <Slider name="audio_%s_slider" min="0" max="9"/>\n'
        '      </HorizontalLayout>' % (c, c) for c in ("r", "g", "b"))
    return ('<?xml version="1.0" encoding="utf-8"?>\n' + base.GENERATED + """
<!-- The audio-light window, 369 x 276 in 96-DPI units: the four styles with
     their names, and the selected style's colour in levels 0 to 9. -->
<Window size="369,276" mininfo="369,276" caption="0,0,0,36">
""" + FONTS + """  <VerticalLayout name="music_root" bkcolor="%(bg0)s">
""" + title_bar("music_title", "music_title", 36) + """    <VerticalLayout name="music_styles" height="116" inset="16,8,16,0" childpadding="4">
""" + rows + """
    </VerticalLayout>
    <VerticalLayout name="music_colour" height="74" inset="16,6,16,0" childpadding="4">
""" + sliders + """
    </VerticalLayout>
    <HorizontalLayout name="music_buttons" height="48" inset="16,6,16,10" childpadding="12">
      <Control/>
      """ + BUTTON_OK % ("okbtn", "ok") + """
    </HorizontalLayout>
  </VerticalLayout>
</Window>
""") % look(base)


def windows(out, base):
    """`base` is make_skin: its output helpers and theme."""
    out.write("XML/MsgWnd.xml", message(base))
    out.write("XML/AboutWnd.xml", about(base))
    out.write("XML/music.xml", music(base))
