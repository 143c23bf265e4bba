"""Assembly of a self-contained HTML page: inline style and script, images as data URIs, downloads as
data URIs, a JSON block of the numbers.  Nothing on the page is fetched from anywhere.

A report is a Document built section by section.  Adding a section is one call:

    doc.section("preprocessing", "Preprocessing", parts)

where parts is a list of HTML fragments made with the helpers below (table, image, note, details,
download_link, ...).  Sections appear in the order they are added, unless `before="<key>"` places one
ahead of a section already added; each gets the anchor id "section-<key>" and an entry in the
contents line under the title.  A section's numbers for scripts and tests go into doc.data (one JSON
block, read back by id).  doc.warn(text, remedy) adds a line to the warnings box shown above every
section; the box is left out when there is nothing to warn about.

Tables made with table(..., css_class="filterable") are filtered by a search box made with
search_box(): typing keeps the rows whose text holds the typed text and opens the <details> around
the tables with hits.
"""
import base64
import html
import json
import math
from urllib.parse import quote

STYLE = """
body { font-family: sans-serif; margin: 1.5em; color: #222; background: #fff; }
h1 { font-size: 1.4em; } h2 { font-size: 1.15em; margin-top: 1.6em; border-bottom: 1px solid #ccc; }
h3 { font-size: 1em; margin: 1em 0 0.3em 0; }
table { border-collapse: collapse; font-size: 0.9em; margin-bottom: 0.6em; }
td, th { border: 1px solid #ccc; padding: 2px 8px; text-align: right; white-space: nowrap; }
td.text { white-space: normal; } td.text:last-child { min-width: 16em; }
th { background: #f0f0f0; } td.text, th.text { text-align: left; }
.profiles { display: flex; flex-wrap: wrap; gap: 8px; }
figure { margin: 4px; } figcaption { font-size: 0.8em; color: #444; }
.note { color: #555; font-size: 0.9em; }
.contents { font-size: 0.9em; } .contents a { margin-right: 1em; }
#warnings { border: 2px solid #d08000; background: #fff6e0; padding: 0.4em 1em; margin: 1em 0; }
#warnings h2 { border: none; margin-top: 0.3em; color: #a05000; }
#warnings li { margin-bottom: 0.4em; } .remedy { color: #333; }
.swatch { display: inline-block; width: 0.9em; height: 0.9em; vertical-align: middle; margin: 0 0.3em 0 0.8em;
          border: 1px solid #888; }
details { margin: 0.3em 0; } summary { cursor: pointer; }
.search { margin: 0.5em 0; } .search input { font-size: 1em; padding: 2px 6px; width: 22em; }
tr.hidden { display: none; }
td.hi { background: #fde0dd; } td.lo { background: #deebf7; }
#broken-figures { color: #b00; font-weight: bold; }
"""

# Marks the page once every figure has decoded, and says so on the page when one has not; runs the
# search boxes over the filterable tables.
SCRIPT = """
window.addEventListener('load', function () {
  var imgs = document.querySelectorAll('img');
  var bad = 0;
  for (var i = 0; i < imgs.length; i++) {
    if (!imgs[i].complete || imgs[i].naturalWidth === 0) bad++;
  }
  document.body.setAttribute('data-figures-shown', String(imgs.length - bad));
  if (bad) document.getElementById('broken-figures').textContent = bad + ' figure(s) could not be shown.';
});
function filterTables(box) {
  var text = box.value.trim().toLowerCase();
  var tables = document.querySelectorAll('table.filterable');
  var total = 0;
  for (var t = 0; t < tables.length; t++) {
    var rows = tables[t].querySelectorAll('tr');
    var hits = 0;
    for (var r = 1; r < rows.length; r++) {
      var show = text === '' || rows[r].textContent.toLowerCase().indexOf(text) >= 0;
      rows[r].className = show ? '' : 'hidden';
      if (show) hits++;
    }
    total += hits;
    var holder = tables[t].closest('details');
    if (holder && text !== '') holder.open = hits > 0;
  }
  var out = document.getElementById(box.getAttribute('data-count'));
  if (out) out.textContent = text === '' ? '' : total + ' matching row(s)';
}
"""


def esc(text):
    return html.escape(str(text), quote=True)


def number(value, digits=4):
    if value is None or (isinstance(value, float) and math.isnan(value)):
        return "–"
    if isinstance(value, (int,)) or (isinstance(value, float) and value.is_integer() and abs(value) > 1e4):
        return str(int(value))
    return f"{value:.{digits}g}"


def pvalue(value):
    """A p- or q-value: two significant digits, scientific below 0.001."""
    if value is None or (isinstance(value, float) and math.isnan(value)):
        return "–"
    return f"{value:.2e}" if value < 1e-3 else f"{value:.3f}"


def image(data, alt, css_class=""):
    encoded = base64.b64encode(data).decode("ascii")
    cls = f' class="{css_class}"' if css_class else ""
    return f'<img{cls} alt="{esc(alt)}" src="data:image/png;base64,{encoded}">'


def table(header, rows, text_columns=(0,), css_class="", cell_classes=None):
    """cell_classes: optional function (row index, column index) -> CSS class of that cell or ''."""
    cls = f' class="{css_class}"' if css_class else ""
    out = [f"<table{cls}><tr>"]
    out += [f'<th class="text">{esc(h)}</th>' if k in text_columns else f"<th>{esc(h)}</th>"
            for k, h in enumerate(header)]
    out.append("</tr>")
    for i, row in enumerate(rows):
        cells = []
        for k, c in enumerate(row):
            classes = " ".join(x for x in ("text" if k in text_columns else "",
                                           cell_classes(i, k) if cell_classes else "") if x)
            cells.append(f'<td class="{classes}">{esc(c)}</td>' if classes else f"<td>{esc(c)}</td>")
        out.append("<tr>" + "".join(cells) + "</tr>")
    out.append("</table>")
    return "\n".join(out)


def note(text):
    return f'<p class="note">{esc(text)}</p>'


def details(summary, inner, css_class="", attributes=""):
    cls = f' class="{css_class}"' if css_class else ""
    return f"<details{cls}{attributes}><summary>{esc(summary)}</summary>\n{inner}\n</details>"


def download_link(filename, text, label, media_type="text/tab-separated-values"):
    """A link that saves text as filename from the page itself (a data URI: no server involved)."""
    return (f'<a class="download" download="{esc(filename)}" '
            f'href="data:{media_type};charset=utf-8,{quote(text, safe="")}">{esc(label)}</a>')


def search_box(placeholder, box_id="gene-search"):
    return (f'<div class="search"><input type="search" id="{box_id}" placeholder="{esc(placeholder)}" '
            f'data-count="{box_id}-count" oninput="filterTables(this)"> <span id="{box_id}-count" class="note">'
            "</span></div>")


def swatches(pairs):
    """A legend: (label, colour) pairs."""
    return "<p>" + "".join(f'<span class="swatch" style="background:{esc(c)}"></span>{esc(label)}'
                           for label, c in pairs) + "</p>"


def _json_safe(value):
    if isinstance(value, float) and not math.isfinite(value):
        return None
    if isinstance(value, dict):
        return {k: _json_safe(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [_json_safe(v) for v in value]
    return value


class Document:
    def __init__(self, title, data_id):
        self.title = title
        self.data_id = data_id
        self.data = {}
        self._sections = []  # (key, heading, parts)
        self._warnings = []  # (text, remedy)

    def section(self, key, heading, parts, before=None):
        entry = (key, heading, list(parts))
        keys = [s[0] for s in self._sections]
        if before is not None and before in keys:
            self._sections.insert(keys.index(before), entry)
        else:
            self._sections.append(entry)

    def warn(self, text, remedy=""):
        self._warnings.append((text, remedy))

    def html(self):
        self.data["warnings"] = [w[0] for w in self._warnings]
        self.data["sections"] = [s[0] for s in self._sections]
        payload = json.dumps(_json_safe(self.data)).replace("</", "<\\/")
        body = [f"<h1>{esc(self.title)}</h1>", '<p id="broken-figures"></p>']
        if len(self._sections) > 1:
            body.append('<p class="contents">' + "".join(
                f'<a href="#section-{esc(k)}">{esc(h)}</a>' for k, h, _ in self._sections) + "</p>")
        if self._warnings:
            items = "".join(f'<li>{esc(t)}' + (f'<br><span class="remedy">What helps: {esc(r)}</span>' if r else "")
                            + "</li>" for t, r in self._warnings)
            body.append(f'<div id="warnings"><h2>Warnings</h2><ul>{items}</ul></div>')
        for key, heading, parts in self._sections:
            body.append(f'<section id="section-{esc(key)}"><h2>{esc(heading)}</h2>')
            body += parts
            body.append("</section>")
        return "\n".join([
            "<!DOCTYPE html>", '<html lang="en"><head><meta charset="utf-8">',
            f"<title>{esc(self.title)}</title>", f"<style>{STYLE}</style>", "</head><body>", *body,
            f'<script type="application/json" id="{self.data_id}">{payload}</script>',
            f"<script>{SCRIPT}</script>", "</body></html>", ""])
