"""The skin frame: the skin button's pop-up (XML/skin.xml, resource
"skin.xml"), 320 x 258 in 96-DPI units, with a picture page and a colour
page ("skin_tab", switched by "skin_image" and "skin_color"), the own
picture button "skin_Custom" and "skin_reset". Also the main window's
background pictures it offers: the default "common/background.png" and the
pictures "background/background_<n>.png", gradients drawn for the 1000 x 640
window; and the list row layout of CComboEditContainerElementUI
(XML/CustomControlXML/ComboEditElementItem.xml). Called by make_skin.py with
its output and theme.
"""

# The pictures: (file stem, top-left colour, bottom-right colour, glow colour).
PICTURES = [
    ("background_1", "#1B2233", "#07090D", "#3D8BFD"),
    ("background_2", "#2A1712", "#0B0706", "#FF5A1F"),
    ("background_3", "#10261E", "#050B09", "#2FBF71"),
    ("background_4", "#231530", "#09060D", "#B05CE6"),
    ("background_5", "#2B2A26", "#0C0C0B", "#F2C744"),
    ("background_6", "#1E2128", "#0D0F13", "#A3ABBA"),
]

# The colour choices, opaque, as the buttons' background colours.
COLOURS = ["#FF0D0F13", "#FF1B2233", "#FF2A1712", "#FF10261E", "#FF231530", "#FF2B2A26",
           "#FF30343C", "#FF3A1E14", "#FF0E2A3A", "#FF2D0F22"]

WINDOW_W, WINDOW_H = 1000, 640


def background(base, top, bottom, glow):
    """A diagonal gradient with a soft glow at the top right."""
    return base.svg(WINDOW_W, WINDOW_H, (
        '<defs>\n'
        '<linearGradient id="g" x1="0" y1="0" x2="1" y2="1">'
        '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient>\n'
        '<radialGradient id="r" cx="0.85" cy="0.1" r="0.7">'
        '<stop offset="0" stop-color="%s" stop-opacity="0.22"/>'
        '<stop offset="1" stop-color="%s" stop-opacity="0"/></radialGradient>\n'
        '</defs>\n'
        '<rect width="%d" height="%d" fill="url(#g)"/>\n'
        '<rect width="%d" height="%d" fill="url(#r)"/>'
        % (top, bottom, glow, glow, WINDOW_W, WINDOW_H, WINDOW_W, WINDOW_H)))


def layout(base):
    a = base.argb
    look = {"bg0": a(base.BG0), "bg1": a(base.BG1), "card": a(base.CARD), "raised": a(base.RAISED),
            "line": a(base.LINE), "text": a(base.TEXT), "text2": a(base.TEXT2), "accent": a(base.ACCENT),
            "toggle": base.TOGGLE}
    rows = []
    for r in range(0, len(PICTURES), 3):
        buttons = "\n".join(
            '          <Button name="skin_image_btn" width="90" userdata="background/%s.png" normalimage="background/%s.png"/>' % (p[0], p[0]) for p in PICTURES[r:r + 3])
        rows.append('        <HorizontalLayout height="56" childpadding="8">\n%s\n        </HorizontalLayout>' % buttons)
    colour_rows = []
    for r in range(0, len(COLOURS), 5):
        buttons = "\n".join(
            '          <Button name="skin_color_btn" width="52" bkcolor="%s"/>' % c for c in COLOURS[r:r + 5])
        colour_rows.append('        <HorizontalLayout height="40" childpadding="8">\n%s\n        </HorizontalLayout>'
                           % buttons)
    return ('<?xml version="1.0" encoding="utf-8"?>\n' + base.GENERATED + """
<!-- The skin frame, 320 x 258 in 96-DPI units: pictures and colours for the
     main window's background. -->
<Window size="320,258">
  <Font name="DejaVu Sans" size="14" default="true"/>
  <Font id="8" name="DejaVu Sans" size="12"/>
  <VerticalLayout name="skin_frame_border" bkcolor="%(line)s" inset="1,1,1,1">
    <VerticalLayout name="skin_frame_root" bkcolor="%(card)s">
      <HorizontalLayout name="skin_tabs" height="38" bkcolor="%(bg1)s" inset="12,7,12,7" childpadding="6">
        <Option name="skin_image" width="92" group="skin_tabs" selected="true" textid="skin_image" %(toggle)s/>
        <Option name="skin_color" width="92" group="skin_tabs" textid="skin_color" %(toggle)s/>
        <Control/>
      </HorizontalLayout>
      <TabLayout name="skin_tab" inset="14,12,14,0">
        <VerticalLayout name="skin_image_page" childpadding="8">
""" + "\n".join(rows) + """
        </VerticalLayout>
        <VerticalLayout name="skin_color_page" childpadding="8">
""" + "\n".join(colour_rows) + """
        </VerticalLayout>
      </TabLayout>
      <HorizontalLayout name="skin_commands" height="46" inset="14,8,14,10" childpadding="8">
        <Button name="skin_Custom" width="150" font="8" textid="skin_Custom" textcolor="#FFFFFFFF" bkcolor="%(accent)s" hotbkcolor="#FFFF7A47"/>
        <Control/>
        <Button name="skin_reset" width="110" font="8" textid="skin_reset" textcolor="%(text)s" bkcolor="%(raised)s" hotbkcolor="%(line)s"/>
      </HorizontalLayout>
    </VerticalLayout>
  </VerticalLayout>
</Window>
""") % look


def combo_edit_row(base):
    a = base.argb
    return ('<?xml version="1.0" encoding="utf-8"?>\n' + base.GENERATED + """
<!-- A list row of CComboEditContainerElementUI: two labels and a delay edit. -->
<HorizontalLayout name="combo_edit_row" height="28" childpadding="6" inset="6,2,6,2">
  <Label name="text1" width="90" font="8" textcolor="%s" align="left vcenter"/>
  <Label name="text2" font="8" textcolor="%s" align="left vcenter"/>
  <Edit name="delay_edit" width="70" numberonly="true" maxchar="6" font="8" textcolor="%s" bkcolor="%s"/>
</HorizontalLayout>
""" % (a(base.TEXT), a(base.TEXT2), a(base.TEXT), a(base.RAISED)))


def skin_frame(out, base):
    """`base` is make_skin: its output helpers and theme."""
    out.write("XML/skin.xml", layout(base))
    out.write("XML/CustomControlXML/ComboEditElementItem.xml", combo_edit_row(base))
    out.write("common/background.svg", background(base, "#161A22", "#0B0D11", "#FF5A1F"))
    out.png("common/background.png", "common/background.svg", WINDOW_W, WINDOW_H)
    for stem, top, bottom, glow in PICTURES:
        out.write("background/%s.svg" % stem, background(base, top, bottom, glow))
        out.png("background/%s.png" % stem, "background/%s.svg" % stem, WINDOW_W, WINDOW_H)
