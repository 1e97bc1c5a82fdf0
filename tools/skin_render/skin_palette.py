"""The colour palette dialog: its layout (XML/PalletDialog.xml), the images
of its swatches and the picture of the seven-colour cycle. Called by
make_skin.py with its output and theme.

The dialog is 800 x 572 (96-DPI units): the title bar, then the free palette
with the preview and the red, green and blue edits on the left, the twenty
presets, the twenty collected swatches and the seven-colour check on the
right, and the two buttons at the bottom. The presets' colours are the ones
the factory palette file lists.
"""

# The preset colours, in the order of "color_option_" 0-19 (and of the
# factory file's "palletDialogcoloroption").
PRESETS = ["FF0000", "FF8000", "FFFF00", "80FF00", "00FF00", "00FF80", "00FFFF", "0080FF", "0000FF", "8000FF",
           "FF00FF", "FF0080", "FFFFFF", "C0C0C0", "808080", "404040", "800000", "008000", "000080", "808000"]

SWATCH = 28      # a swatch's side
SWATCH_GAP = 8   # between swatches
PER_ROW = 10


def swatch_images(out, base):
    svg, fmt = base.svg, base.fmt
    # Selected: a light ring with a dark edge inside, seen on any colour.
    out.write("common/swatch_selected.svg", svg(28, 28, (
        '<rect x="1" y="1" width="26" height="26" rx="3" fill="none" stroke="%s" stroke-width="2"/>'
        '<rect x="3.5" y="3.5" width="21" height="21" rx="1.5" fill="none" stroke="%s" stroke-width="1"/>'
        % (base.TEXT, base.BG0))))
    out.write("common/swatch_hot.svg", svg(28, 28, (
        '<rect x="1" y="1" width="26" height="26" rx="3" fill="none" stroke="%s" stroke-opacity="0.6" '
        'stroke-width="2"/>' % base.TEXT)))
    # An empty collected swatch: a dashed outline with a plus.
    out.write("common/swatch_empty.svg", svg(28, 28, (
        '<rect x="1" y="1" width="26" height="26" rx="3" fill="none" stroke="%s" stroke-width="1.4" '
        'stroke-dasharray="3 2.4"/>'
        '<path d="M14 9.5 V18.5 M9.5 14 H18.5" stroke="%s" stroke-width="1.4" stroke-linecap="round"/>'
        % (base.TEXT3, base.TEXT3))))
    # The preview while the seven-colour cycle is chosen: the seven colours
    # as bands across it.
    colours = ["#FF0000", "#FF8000", "#FFFF00", "#00FF00", "#00FFFF", "#0000FF", "#FF00FF"]
    stops = "".join('<stop offset="%s" stop-color="%s"/>' % (fmt(i / (len(colours) - 1)), c)
                    for i, c in enumerate(colours))
    out.write("common/base1.svg", svg(64, 64, (
        '<defs><linearGradient id="c" x1="0" y1="0" x2="64" y2="64" gradientUnits="userSpaceOnUse">%s'
        '</linearGradient></defs><rect width="64" height="64" fill="url(#c)"/>' % stops)))
    out.png("common/base1.png", "common/base1.svg", 128, 128)


def swatch_rows(prefix, group, attributes):
    rows = []
    for r in range(2):
        cells = []
        for c in range(PER_ROW):
            n = r * PER_ROW + c
            cells.append('    <Option name="%s%d" width="%d" height="%d" group="%s" %s/>'
                         % (prefix, n, SWATCH, SWATCH, group, attributes(n)))
        rows.append('  <HorizontalLayout height="%d" childpadding="%d">\n%s\n    <Control/>\n  </HorizontalLayout>'
                    % (SWATCH, SWATCH_GAP, "\n".join(cells)))
    return "\n".join(rows)


def layout(base):
    argb, TEXT, TEXT2, TEXT3 = base.argb, base.TEXT, base.TEXT2, base.TEXT3
    state = 'hotimage="common/swatch_hot.svg" selectedimage="common/swatch_selected.svg"'
    presets = swatch_rows("color_option_", "pallet_presets", lambda n: 'bkcolor="%s" selectedbkcolor="%s" %s'
                          % (argb(PRESETS[n]), argb(PRESETS[n]), state))
    collected = swatch_rows("collect_color_option_", "pallet_collected",
                            lambda n: 'bkcolor="%s" selectedbkcolor="%s" userdata="0" normalimage="common/swatch_empty.svg" %s'
                            % (argb(base.CARD), argb(base.CARD), state))
    edits = "\n".join(
        '      <VerticalLayout width="76" childpadding="4">\n'
        '        <Label height="18" font="8" text="%s" textcolor="%s" align="left vcenter"/>\n'
        '        <Edit name="color_edit_%s" height="30" numberonly="true" maxchar="3" font="7" textcolor="%s" bkcolor="%s"/>\n'
        '      </VerticalLayout>' % (letter.upper(), argb(TEXT2), letter, argb(TEXT), argb(base.RAISED))
        for letter in "rgb")
    title_label = '<Label height="22" font="4" textid="%s" textcolor="%s" align="left vcenter"/>'
    return '<?xml version="1.0" encoding="utf-8"?>\n' + base.GENERATED + """
<!-- The colour palette dialog, 800 x 572 in 96-DPI units. -->
<Window size="800,572" mininfo="800,572" caption="0,0,0,44">
  <Font name="DejaVu Sans" size="14" default="true"/>
  <Font id="4" name="DejaVu Sans" size="16"/>
  <Font id="7" name="DejaVu Sans" size="14"/>
  <Font id="8" name="DejaVu Sans" size="12"/>
  <Font id="50" name="DejaVu Sans" size="18" bold="true"/>
  <VerticalLayout name="pallet_root" bkcolor="%(bg0)s">
    <HorizontalLayout name="pallet_title_bar" height="44" bkcolor="%(bg1)s" inset="18,6,8,6" childpadding="4">
      <Label name="pallet_title" font="50" textid="pallet_title" textcolor="%(text)s" align="left vcenter"/>
      <Button name="menubtn" width="32" visible="false"/>
      <Button name="minbtn" width="32" visible="false"/>
      <Button name="maxbtn" width="32" visible="false"/>
      <Button name="restorebtn" width="32" visible="false"/>
      <Button name="closebtn" width="32" normalimage="image/close.svg" hotbkcolor="%(accent)s"/>
    </HorizontalLayout>
    <Control height="1" bkcolor="%(line)s"/>
    <HorizontalLayout name="pallet_body" inset="24,18,24,0" childpadding="24">
      <VerticalLayout name="pallet_free_layout" width="360" childpadding="8">
        %(free_title)s
        <ColorPalette name="Pallet" height="292"/>
        <HorizontalLayout height="52" padding="0,8,0,0" childpadding="12">
          <Button name="color_show_btn" width="92" bkcolor="#FFFF0000"/>
%(edits)s
        </HorizontalLayout>
      </VerticalLayout>
      <VerticalLayout name="pallet_swatches" childpadding="8">
        %(presets_title)s
%(presets)s
        <Control height="14"/>
        %(collected_title)s
        <Label height="34" font="8" textid="pallet_collected_hint" textcolor="%(text2)s" align="left top"/>
%(collected)s
        <Control height="14"/>
        <HorizontalLayout name="7color_layout" height="22" childpadding="10">
          <CheckBox name="7color" width="18" height="18" padding="0,2,0,0" %(check)s/>
          <Label font="8" textid="pallet_seven_colour" textcolor="%(text2)s" align="left vcenter"/>
        </HorizontalLayout>
        <Control/>
      </VerticalLayout>
    </HorizontalLayout>
    <HorizontalLayout name="pallet_buttons" height="74" inset="24,18,24,22" childpadding="12">
      <Control/>
      <Button name="laterbtn" width="132" font="7" textid="pallet_cancel" textcolor="%(text)s" bkcolor="%(raised)s" hotbkcolor="%(line)s"/>
      <Button name="okbtn" width="132" font="7" textid="ok" textcolor="#FFFFFFFF" bkcolor="%(accent)s" hotbkcolor="#FFFF7A47"/>
    </HorizontalLayout>
  </VerticalLayout>
</Window>
""" % {
        "bg0": argb(base.BG0), "bg1": argb(base.BG1), "text": argb(TEXT), "text2": argb(TEXT2), "line": argb(base.LINE),
        "raised": argb(base.RAISED), "accent": argb(base.ACCENT), "check": base.CHECK,
        "free_title": title_label % ("pallet_free", argb(TEXT)),
        "presets_title": title_label % ("pallet_presets", argb(TEXT)),
        "collected_title": title_label % ("pallet_collected", argb(TEXT)),
        "edits": base.indent(edits, 4),
        "presets": base.indent(presets, 6), "collected": base.indent(collected, 6),
    }


def palette_dialog(out, base):
    """`base` is make_skin: its output helpers and theme."""
    swatch_images(out, base)
    out.write("XML/PalletDialog.xml", layout(base))
