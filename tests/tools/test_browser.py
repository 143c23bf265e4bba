"""The reports opened in headless Chromium: the page renders (a screenshot that is not blank) and
every figure decodes, with one mean-profile figure per cluster."""
import os
import re
import subprocess

import numpy as np
import pytest

from conftest import DATA, EXAMPLES, TFENRICH
from reportdata import embedded

CHROMIUM = "/usr/bin/chromium"
FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync"]


def chromium(tmp_path, *args):
    profile = tmp_path / f"profile{len(os.listdir(tmp_path))}"
    profile.mkdir()
    proc = subprocess.run([CHROMIUM, *FLAGS, f"--user-data-dir={profile}", *args],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=180)
    return proc.stdout.decode("utf-8", "replace")


def assert_renders(tmp_path, page):
    shot = tmp_path / "shot.png"
    chromium(tmp_path, f"--screenshot={shot}", "--window-size=1200,2400", page.as_uri())
    import matplotlib.image
    pixels = matplotlib.image.imread(str(shot))[:, :, :3]
    # Not blank: a fair share of the pixels is neither background white nor one flat colour.
    not_white = (pixels < 0.95).any(axis=2).mean()
    assert not_white > 0.03, not_white
    assert len(np.unique(pixels.reshape(-1, 3)[::97], axis=0)) > 50


def shown_figures(tmp_path, page):
    dom = chromium(tmp_path, "--dump-dom", page.as_uri())
    m = re.search(r'<body[^>]*data-figures-shown="(\d+)"', dom)
    assert m, dom[:300]
    return int(m.group(1)), dom


pytestmark = pytest.mark.skipif(not os.path.exists(CHROMIUM), reason="needs Debian's chromium")


def test_clustering_report_in_the_browser(tmp_path, tool):
    src = os.path.join(DATA, "e2e", "fp_small.orig")
    r = tool("vandrel-run", src, "-o", tmp_path / "run" / "fp")
    assert r.status == 0, r.err
    page = tmp_path / "run" / "fp.report.html"
    html = page.read_text()
    assert "http://" not in html and "https://" not in html  # nothing to fetch
    k = embedded(html, "vandrel-report-data")["clusters"]
    assert k >= 2
    assert_renders(tmp_path, page)
    shown, dom = shown_figures(tmp_path, page)
    images = len(re.findall(r"<img ", dom))
    assert shown == images  # every figure decoded
    profiles = re.findall(r'<figure class="profile-figure" data-cluster="(\d+)"><img class="profile"', dom)
    assert profiles == [str(c) for c in range(1, k + 1)]


def test_tfenrich_report_in_the_browser(tmp_path, tool):
    result = tmp_path / "result.txt"
    ex = os.path.join(EXAMPLES, "tfenrich")
    subprocess.run([TFENRICH, "-pwmFile", f"{ex}/pwms.txt", "-bgFile", f"{ex}/bg.txt", "-fpFile", f"{ex}/fp.txt",
                    "-tarFile", f"{ex}/targets.txt", "-outFile", str(result)], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    r = tool("tfenrich-report", result, "-o", tmp_path / "tf.html")
    assert r.status == 0, r.err
    assert_renders(tmp_path, tmp_path / "tf.html")
    shown, dom = shown_figures(tmp_path, tmp_path / "tf.html")
    assert shown == 1 and 'class="heatmap"' in dom


def test_groups_gene_lists_enrichment_and_warnings_in_the_browser(tmp_path, tool):
    rng = np.random.default_rng(11)
    samples = ["ctrl_1", "ctrl_2", "ctrl_3", "drug_1", "drug_2", "drug_3", "drug_4"]
    base = rng.normal(size=(3, len(samples)))
    clusters = np.repeat([0, 1, 2], 40)
    values = base[clusters] + 0.15 * rng.normal(size=(120, len(samples)))
    ids = [f"g{k:03d}" for k in range(120)]
    with open(tmp_path / "m.csv", "w") as f:
        f.write("id," + ",".join(samples) + "\n")
        f.writelines(g + "," + ",".join(f"{v:.5f}" for v in row) + "\n" for g, row in zip(ids, values))
    (tmp_path / "groups.tsv").write_text("sample\ttreatment\n" + "".join(
        f"{s}\t{s.split('_')[0]}\n" for s in samples))
    (tmp_path / "s.gmt").write_text("FIRST_40\tmade\t" + "\t".join(ids[:40]) + "\n"
                                    "SECOND_HALF\t\t" + "\t".join(ids[40:60]) + "\n")
    r = tool("vandrel-run", tmp_path / "m.csv", "-o", tmp_path / "run" / "r", "--samples", tmp_path / "groups.tsv",
             "--gene-sets", tmp_path / "s.gmt")
    assert r.status == 0, r.err
    page = tmp_path / "run" / "r.report.html"
    html = page.read_text()
    data = embedded(html, "vandrel-report-data")
    k = data["clusters"]
    assert k >= 2
    assert data["heatmap_sample_labels"] == samples  # named on the heatmap, by group (already in group order)
    assert any(w.startswith("Only 7 samples") for w in data["warnings"])
    assert_renders(tmp_path, page)
    shown, dom = shown_figures(tmp_path, page)
    assert shown == len(re.findall(r"<img ", dom)) == 1 + k + 2  # sizes, one profile per cluster, heatmap, model
    assert len(re.findall(r'<table class="filterable genes">', dom)) == k
    summary = re.search(r'<table class="enrichment-summary">(.*?)</table>', dom, re.S).group(1)
    assert summary.count("<tr>") == k + 1
    assert len(re.findall(r"<li>", re.search(r'<div id="warnings">(.*?)</div>', dom, re.S).group(1))) == len(data["warnings"])
    assert "http://" not in html and "https://" not in html

    # the search box, typed into once the page has loaded: one row left, its list opened
    typed = tmp_path / "typed.html"
    typed.write_text(html.replace("</body>", "<script>window.addEventListener('load', function () {"
                                  "var b = document.getElementById('gene-search'); b.value = 'G017';"
                                  "filterTables(b); });</script></body>"))
    dom = chromium(tmp_path, "--dump-dom", typed.as_uri())
    tables = re.findall(r'<details data-cluster="(\d+)"( open="")?><summary>cluster \d+: \d+ genes.*?</summary>(.*?)</details>',
                        dom, re.S)
    assert len(tables) == k
    visible = [(c, re.findall(r'<tr class=""><td>\d+</td><td class="text">([^<]*)</td>', body)) for c, _, body in tables]
    assert [v for _, v in visible if v] == [["g017"]]
    assert [c for c, is_open, _ in tables if is_open] == [c for c, v in visible if v]
    assert ">1 matching row(s)<" in dom
