"""The headset page's sound cards:

- "Voice6533ControlItem" (tab "Sound"): a CVoice6533ControlUI holding the
  thirteen equaliser choices ("6533_eq_option_" 1-13, 13 the user's own
  curve), the ten band sliders ("6533_eq_hz_slider_" 0-9, gains
  EQ_GAIN_MIN..EQ_GAIN_MAX dB), the custom curves ("custom_eq_option_layout":
  "custom_eq_name_combo", "custom_eq_name_edit", "hs_EQ_btn_save",
  "hs_EQ_btn_delete"), the microphone and its monitoring (on/off and level,
  with the sound driver's volume text beside each slider) and a notice for
  what the system cannot do;
- "MagicControlItem" (tab "Voice"): a CMagicControlUI with the voice
  changer's switch ("magic_enable_option") and its four voices
  ("magic_option_layout": "magic_option_" 1-4);
- "VirtualSetControlItem" (tab "7.1"): the surround switch and its notice.

make_skin.py puts them in place of the empty cards; the look follows the
rest of the skin (the key card's look object and the card colour passed in).
"""

# The band gains in dB: symmetric, and wide enough for every built-in
# preset (the lowest gain of a preset is -13, the highest 18).
EQ_GAIN_MIN, EQ_GAIN_MAX = -20, 20
EQ_PRESETS = 13
EQ_BANDS = ("31", "62", "125", "250", "500", "1K", "2K", "4K", "8K", "16K")
VOICES = 4
PRESETS_PER_ROW = 7


def _indent(text, n):
    pad = " " * n
    return "\n".join(pad + line if line else line for line in text.split("\n"))


def _row(*children, height=24, name=None, padding=6, filler=True):
    n = ' name="%s"' % name if name else ""
    body = "\n".join(_indent(c, 2) for c in children) + ("\n  <Control/>" if filler else "")
    return '<HorizontalLayout%s height="%d" childpadding="%d">\n%s\n</HorizontalLayout>' % (n, height, padding, body)


def _column(*children, name=None, padding=4, width=None, height=None):
    n = ((' name="%s"' % name if name else "") + (' width="%d"' % width if width else "")
         + (' height="%d"' % height if height else ""))
    return ('<VerticalLayout%s childpadding="%d">\n%s\n</VerticalLayout>'
            % (n, padding, "\n".join(_indent(c, 2) for c in children)))


def _title(look, card, title, hint):
    return _column('<Label name="%s_title" height="26" font="50" textid="%s" textcolor="%s" align="left vcenter"/>'
                   % (card, title, look.argb(look.text)),
                   '<Label name="%s_hint" height="18" font="8" textid="%s" textcolor="%s" align="left top"/>'
                   % (card, hint, look.argb(look.text2)), padding=0, height=44)


def _notice(look, name):
    # What the system cannot do, in the accent colour; hidden while all works.
    return ('<Label name="%s" height="30" font="8" textcolor="%s" align="left vcenter" visible="false"/>'
            % (name, look.argb(look.accent)))


def _check(look, name, textid, width):
    return '<CheckBox name="%s" width="%d" height="24" textid="%s" %s/>' % (name, width, textid, look.toggle)


def _level(look, option, textid, slider, value):
    """One microphone row: the on/off switch, the level in percent, the
    driver's volume text."""
    return _row(_check(look, option, textid, 120),
                '<Slider name="%s" min="0" max="100" step="1"/>' % slider,
                '<Label name="%s" width="150" height="24" font="8" textcolor="%s" align="left vcenter"/>'
                % (value, look.argb(look.text2)), filler=False)


def voice_card(look, card_colour):
    presets = []
    for first in range(1, EQ_PRESETS + 1, PRESETS_PER_ROW):
        last = min(first + PRESETS_PER_ROW, EQ_PRESETS + 1)
        presets.append(_row(*['<Option name="6533_eq_option_%d" width="60" height="22" group="hs_eq_preset" '
                              'textid="voice_eq_preset_%d" %s/>' % (n, n, look.toggle) for n in range(first, last)],
                            height=22, padding=4))
    bands = []
    for i, label in enumerate(EQ_BANDS):
        bands.append(_column('<Slider name="6533_eq_hz_slider_%d" width="36" height="76" vertical="true" min="%d" '
                             'max="%d" value="0" step="1"/>' % (i, EQ_GAIN_MIN, EQ_GAIN_MAX),
                             '<Label width="36" height="14" font="8" text="%s" textcolor="%s" align="center"/>'
                             % (label, look.argb(look.text2)), padding=2, width=36, height=92))
    # The scale beside the sliders: the top and bottom gains, then the unit of the band names.
    scale = _column('<Label height="38" font="8" text="+%d" textcolor="%s" align="right top"/>'
                    % (EQ_GAIN_MAX, look.argb(look.text2)),
                    '<Label height="38" font="8" text="%d" textcolor="%s" align="right bottom"/>'
                    % (EQ_GAIN_MIN, look.argb(look.text2)),
                    '<Control height="2"/>',
                    '<Label height="14" font="8" text="Hz" textcolor="%s" align="right"/>' % look.argb(look.text2),
                    padding=0, width=28, height=92)
    band_row = _row(scale, *bands, height=92, padding=8)
    custom = _row('<Combo name="custom_eq_name_combo" width="132" height="24" font="8" textcolor="%s" bkcolor="%s"/>'
                  % (look.argb(look.text), look.argb(look.raised)),
                  '<Edit name="custom_eq_name_edit" width="120" height="24" maxchar="32" font="8" textcolor="%s" '
                  'bkcolor="%s"/>' % (look.argb(look.text), look.argb(look.raised)),
                  look.button("hs_EQ_btn_save", "voice_eq_save_text", 76),
                  look.button("hs_EQ_btn_delete", "voice_eq_delete_text", 76),
                  name="custom_eq_option_layout")
    mic = _level(look, "6533_MicIn_option", "voice_mic_in_text", "6533_MicIn_slider", "6533_MicIn_value")
    monitor = _level(look, "6533_MicMoniter_option", "voice_monitor_text", "6533_MicMoniter_slider",
                     "6533_MicMoniter_value")
    body = _column(_title(look, "Voice6533ControlItem", "page_voice_title", "page_voice_hint"),
                   *presets, band_row, custom, mic, monitor, _notice(look, "voice_notice_text"))
    return ('<CVoice6533ControlUI name="Voice6533ControlItem" bkcolor="%s" inset="18,12,18,10">\n%s\n'
            '</CVoice6533ControlUI>' % (look.argb(card_colour), _indent(body, 2)))


def magic_card(look, card_colour):
    voices = _row(*['<Option name="magic_option_%d" width="90" height="26" group="hs_magic_voice" '
                    'textid="magic_voice_%d" %s/>' % (n, n, look.toggle) for n in range(1, VOICES + 1)],
                  height=26, name="magic_option_layout")
    body = _column(_title(look, "MagicControlItem", "page_magic_title", "page_magic_hint"),
                   _row(_check(look, "magic_enable_option", "magic_enable_text", 160)),
                   voices, _notice(look, "magic_notice_text"), "<Control/>", padding=8)
    return ('<CMagicControlUI name="MagicControlItem" bkcolor="%s" inset="18,14,18,14">\n%s\n</CMagicControlUI>'
            % (look.argb(card_colour), _indent(body, 2)))


def virtual_card(look, card_colour):
    body = _column(_title(look, "VirtualSetControlItem", "page_virtual_title", "page_virtual_hint"),
                   _row(_check(look, "virtual_surround_option", "virtual_surround_text", 160)),
                   _notice(look, "virtual_notice_text"), "<Control/>", padding=8)
    return ('<VerticalLayout name="VirtualSetControlItem" bkcolor="%s" inset="18,14,18,14">\n%s\n</VerticalLayout>'
            % (look.argb(card_colour), _indent(body, 2)))
