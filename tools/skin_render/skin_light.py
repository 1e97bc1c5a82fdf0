"""The lighting panel of the mouse's and the keyboard's "LightControlItem"
cards: a "LightControl" element (the program's CLightControlUI) holding every
control the panel looks up by name.

Left column: the effect list and, on the keyboard, the custom colour group,
the second selector and the audio style (hidden until an effect shows one), then
brightness, speed, the two direction options and the same-effect button.
Right column: the colour. On the keyboard it is a tab layout
("light_color_tablayout"): page 0 the effect colour, page 1 the audio
lighting's background and foreground colours.

make_skin.py imports this module; the theme constants come from there.
"""

# The preset colours offered under each palette (0xRRGGBB).
PRESETS = ("FF0000", "FF7F00", "FFFF00", "00FF00", "00FFFF", "0000FF", "8B00FF", "FFFFFF")
# The keyboard's custom colour groups, second-selector effects and audio styles.
CUSTOM_GROUPS = 4
SECOND_EFFECTS = ("light_zzcc_0_text", "light_zzcc_1_text", "light_zzcc_2_text", "light_zzcc_3_text")
AUDIO_STYLES = ("light_audio_0_text", "light_audio_1_text", "light_audio_2_text", "light_audio_3_text",
                "light_audio_4_text", "light_audio_5_text", "light_audio_6_text")


def _theme():
    import make_skin as m
    return m


def _label(text_id, width):
    m = _theme()
    return ('<Label width="%d" font="8" textid="%s" textcolor="%s" align="left vcenter"/>'
            % (width, text_id, m.argb(m.TEXT2)))


def _combo(name, items, width=None):
    m = _theme()
    rows = "\n".join('  <ListLabelElement textid="%s"/>' % t for t in items)
    size = ' width="%d"' % width if width else ""
    body = ('<Combo name="%s"%s height="24" font="8" textcolor="%s" bkcolor="%s">\n%s\n</Combo>'
            % (name, size, m.argb(m.TEXT), m.argb(m.RAISED), rows) if rows else
            '<Combo name="%s"%s height="24" font="8" textcolor="%s" bkcolor="%s"/>'
            % (name, size, m.argb(m.TEXT), m.argb(m.RAISED)))
    return body


def _row(name, children, height=24, padding=8, hidden=False):
    m = _theme()
    named = ' name="%s"' % name if name else ""
    shown = ' visible="false"' if hidden else ""
    return ('<HorizontalLayout%s height="%d" childpadding="%d"%s>\n%s\n</HorizontalLayout>'
            % (named, height, padding, shown, m.indent("\n".join(children), 2)))


def _edit(name):
    m = _theme()
    return ('<Edit name="%s" width="34" numberonly="true" maxchar="3" font="8" textcolor="%s" bkcolor="%s"/>'
            % (name, m.argb(m.TEXT), m.argb(m.RAISED)))


def _colour_block(prefix, presets_prefix, palette, preview, edits, palette_height):
    """The edits with the preview button (a row's children), and the palette
    with the presets under it (a column)."""
    m = _theme()
    rgb = [_edit(e) for e in edits] + ['<Button name="%s" width="24" height="24" bkcolor="#FFFF0000"/>' % preview]
    presets = ['<Button name="%s%d" width="20" height="20" bkcolor="%s" hotbkcolor="%s"/>'
               % (presets_prefix, n, m.argb(c), m.argb(m.LINE)) for n, c in enumerate(PRESETS)]
    return rgb, ('<VerticalLayout name="%s" childpadding="6">\n'
                 '  <ColorPalette name="%s" height="%d"/>\n%s\n</VerticalLayout>'
                 % (prefix, palette, palette_height, m.indent(_row(None, presets + ["<Control/>"], 20, 6), 2)))


def panel(kind, height):
    """The LightControl element for `kind` ("mouse" or "keyboard"), `height` pixels high."""
    m = _theme()
    keyboard = kind == "keyboard"
    group = "light_fx_%s" % kind
    left = [_row("lighteffect_layout", [_label("light_effect_text", 72), _combo("light_combo_modeSelect", ())])]
    if keyboard:
        # The colour set, and what the keys dragged over on the picture get:
        # the effect's colour, or dark.
        button = ('<Button name="%s" width="112" height="24" textid="%s" font="8" textcolor="%s" bkcolor="%s" '
                  'hotbkcolor="%s"/>')
        colour_keys = [button % (name, text, m.argb(m.TEXT), m.argb(m.RAISED), m.argb(m.LINE))
                       for name, text in (("custom_bright_color_btn", "light_custom_colour_keys_text"),
                                          ("custom_off_color_btn", "light_custom_keys_off_text"))]
        left.append('<VerticalLayout name="lightcustom_layout" height="53" childpadding="5" visible="false">\n%s\n'
                    '</VerticalLayout>' % m.indent("\n".join([
                        _row(None, [_label("light_custom_group_text", 72),
                                    _combo("light_combo_custommodeSelect",
                                           ["light_custom_group_%d_text" % (g + 1) for g in range(CUSTOM_GROUPS)])]),
                        _row(None, colour_keys, 24, 8)]), 2))
        left.append(_row("light_combo_ZZCCmodeSelectLayout", [
            _label("light_second_effect_text", 72), _combo("light_combo_ZZCCmodeSelect", SECOND_EFFECTS)], hidden=True))
        # The sound-reactive styles, with the audio-recording program's
        # settings and the desktop's sound settings under them.
        audio_buttons = [button % (name, text, m.argb(m.TEXT), m.argb(m.RAISED), m.argb(m.LINE))
                         for name, text in (("music_setting_btn", "light_audio_settings_text"),
                                            ("windowdeviceset_1", "open_sound_settings_text"))]
        left.append('<VerticalLayout name="light_combo_AudiomodeSelectLayout" height="53" childpadding="5" '
                    'visible="false">\n%s\n</VerticalLayout>' % m.indent("\n".join([
                        _row(None, [_label("light_audio_style_text", 72),
                                    _combo("light_combo_audiomodeSelect", AUDIO_STYLES)]),
                        _row(None, audio_buttons, 24, 8)]), 2))
        # What keeps the sound-reactive lighting from working (no sound server...).
        left.append('<Label name="light_audio_notice" height="32" font="8" textcolor="%s" align="left vcenter" '
                    'visible="false"/>' % m.argb(m.ACCENT))
    left.append(_row("deng_light_layout", [_label("light_brightness_text", 72),
                                           '<Slider name="deng_light_slider" min="0" max="4"/>'], 20))
    left.append(_row("deng_speed_layout", [_label("light_speed_text", 72),
                                           '<Slider name="deng_speed_slider" min="0" max="4"/>'], 20))
    left.append(_row("deng_fx_layout", [
        '<Option name="deng_FXL_check" width="106" group="%s" textid="light_set_right_to_left_text" %s/>'
        % (group, m.TOGGLE),
        '<Option name="deng_FXR_check" width="106" group="%s" textid="light_set_left_to_right_text" %s/>'
        % (group, m.TOGGLE)], 24, 6))
    left.append('<Button name="deng_same_mode" height="24" textid="light_same_effect_text" font="8" '
                'textcolor="%s" bkcolor="%s" hotbkcolor="%s" visible="false"/>'
                % (m.argb(m.TEXT), m.argb(m.RAISED), m.argb(m.LINE)))
    left.append("<Control/>")
    left_column = ('<VerticalLayout name="light_params_layout" width="232" childpadding="5">\n%s\n</VerticalLayout>'
                   % m.indent("\n".join(left), 2))

    seven = ('<CheckBox name="deng_7color_check" width="96" height="24" textid="light_seven_colour_text" %s/>'
             % m.TOGGLE)
    palette_height = max(40, height - 24 - 20 - 12)
    rgb, palette = _colour_block("colorpallet_layout", "color_option_", "deng_Color_Pallet", "deng_colordp_btn",
                                 ("deng_edit_R", "deng_edit_G", "deng_edit_B"), palette_height)
    # The seven-colour option is a group of its own beside the colour edits.
    colour_row = _row(None, [_row("deng_color_layout", rgb + ["<Control/>"], 24, 6), seven], 24, 6)
    effect_colour = ('<VerticalLayout name="%s" childpadding="6">\n%s\n%s\n</VerticalLayout>'
                     % ("deng_rgb_layout" if keyboard else "light_color_column", m.indent(colour_row, 2),
                        m.indent(palette, 2)))
    if not keyboard:
        right = effect_colour
    else:
        audio_top = [
            '<Option name="audio_BkColor_check" width="84" group="audio_colour_%s" textid="light_audio_bk_text" %s/>'
            % (kind, m.TOGGLE),
            '<Option name="audio_FgColor_check" width="84" group="audio_colour_%s" textid="light_audio_fg_text" %s/>'
            % (kind, m.TOGGLE),
            "<Control/>",
            '<CheckBox name="deng_7audiocolor_check" width="96" height="24" textid="light_seven_colour_text" %s/>'
            % m.TOGGLE]
        close_back = ('<Button name="Close_bkColor_btn" width="96" height="24" textid="light_audio_bk_off_text" '
                      'font="8" textcolor="%s" bkcolor="%s" hotbkcolor="%s"/>'
                      % (m.argb(m.TEXT2), m.argb(m.RAISED), m.argb(m.LINE)))
        a_rgb, a_palette = _colour_block("audiocolorpallet_layout", "audiocolor_option_", "deng_audioColor_Pallet",
                                         "deng_audiocolordp_btn",
                                         ("deng_audioedit_R", "deng_audioedit_G", "deng_audioedit_B"),
                                         max(30, palette_height - 30))
        audio = ('<VerticalLayout name="light_audio_colour_page" childpadding="6">\n%s\n%s\n%s\n</VerticalLayout>'
                 % (m.indent(_row(None, audio_top, 24, 6), 2),
                    m.indent(_row(None, [_row("light_audiocolor_layout", a_rgb + ["<Control/>"], 24, 6), close_back],
                                  24, 6), 2),
                    m.indent(a_palette, 2)))
        right = ('<VerticalLayout name="light_color_layout">\n'
                 '  <TabLayout name="light_color_tablayout">\n%s\n%s\n  </TabLayout>\n'
                 '</VerticalLayout>' % (m.indent(effect_colour, 4), m.indent(audio, 4)))
    return ('<LightControl name="light_control_%s" height="%d" childpadding="18">\n%s\n%s\n</LightControl>'
            % (kind, height, m.indent(left_column, 2), m.indent(right, 2)))


def card(kind):
    """The "LightControlItem" card with its title and the panel (no hint: the
    keyboard's card below the picture has little height to spare)."""
    m = _theme()
    height = 156 if kind == "keyboard" else 236
    body = panel(kind, height)
    if kind == "keyboard":
        return ('<VerticalLayout name="LightControlItem" bkcolor="%s" inset="18,10,18,10" childpadding="4">\n'
                '  <Label name="LightControlItem_title" height="24" font="50" textid="page_lighting_title" '
                'textcolor="%s" align="left vcenter"/>\n%s\n</VerticalLayout>'
                % (m.argb(m.CARD), m.argb(m.TEXT), m.indent(body, 2)))
    return m.card("LightControlItem", "page_lighting_title", "page_lighting_hint", body=body)
