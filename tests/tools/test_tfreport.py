"""tfenrich-report on result files: the enriched pairs and the heatmap cells come from the file."""

import re

import pytest

from reportdata import embedded

HEADER = "<target-set> <PWM> <p-value> <target-set-stats: hits,coverage,size> <BG-set-stats: hits,coverage,size>\n"
RESULT = HEADER + (
    "1\tE2F_01(human)       \t8.02e-012\t32,16,19\t56,40,140\tGENE001 GENE002 \n"
    "2\tE2F_01(human)       \t7.52e-001\t4,4,14\t56,40,140\n"
    "1\tNFKB_Q6(human)      \t3.10e-001\t3,3,19\t20,18,140\n"
    "2\tNFKB_Q6(human)      \t0.00e+000\t29,13,14\t56,40,140\tGENE021 GENE022 \n"
    "1\tA_VERY_LONG_TF_NAME(mouse)\t4.00e-002\t2,2,19\t5,5,140\tGENE003 \n")


def test_enriched_pairs_and_heatmap(tmp_path, tool):
    (tmp_path / "r.txt").write_text(RESULT)
    r = tool("tfenrich-report", tmp_path / "r.txt")
    assert r.status == 0, r.err
    html = (tmp_path / "r.txt.html").read_text()
    data = embedded(html, "tfenrich-report-data")
    assert data["tfs"] == 3 and data["target_sets"] == [1, 2] and data["pairs"] == 5
    assert [(e["target_set"], e["tf"], e["p"]) for e in data["enriched"]] == [
        (2, "NFKB_Q6(human)", 0.0), (1, "E2F_01(human)", 8.02e-12), (1, "A_VERY_LONG_TF_NAME(mouse)", 0.04)]
    # the row of the most significant pair: statistics and the fold of coverage shares
    row = html.split("<td>2</td><td class=\"text\">NFKB_Q6(human)</td>")[1].split("</tr>")[0]
    cells = [c.split("</td>")[0] for c in row.split(">")[1::2]]
    assert "29" in row and "GENE021 GENE022" in row
    assert f"{(13 / 14) / (40 / 140):.3g}" in row, cells
    assert data["heatmap_tfs"][0] == "NFKB_Q6(human)"


def test_threshold_option_picks_the_pairs(tmp_path, tool):
    (tmp_path / "r.txt").write_text(RESULT)
    r = tool("tfenrich-report", tmp_path / "r.txt", "--pval", "0.5", "-o", tmp_path / "o.html")
    assert r.status == 0, r.err
    data = embedded((tmp_path / "o.html").read_text(), "tfenrich-report-data")
    assert sorted(e["p"] for e in data["enriched"]) == [0.0, 8.02e-12, 0.04, 0.31]


def test_header_only_file_reports_no_hg_results(tmp_path, tool):
    (tmp_path / "r.txt").write_text(HEADER)
    r = tool("tfenrich-report", tmp_path / "r.txt")
    assert r.status == 0, r.err
    assert "no hyper-geometric results" in (tmp_path / "r.txt.html").read_text()


@pytest.mark.parametrize("text,needle", [
    ("", "is empty"),
    ("set tf p\n", "line 1: not a tfenrich result file"),
    (HEADER + "1\tX\tlow\t1,1,1\t1,1,1\n", "line 2: the p-value is not a number: 'low'"),
    (HEADER + "1\tX\t0.1\t1,1\t1,1,1\n", "line 2: statistics are 'hits,coverage,size': '1,1'"),
])
def test_bad_result_files(tmp_path, tool, text, needle):
    (tmp_path / "r.txt").write_text(text)
    r = tool("tfenrich-report", tmp_path / "r.txt")
    assert r.status == 1 and needle in r.err, r.err
    assert not (tmp_path / "r.txt.html").exists()


def run_log(tests="hg emp ", fix="none"):
    return ("tfenrich (version 2.0)\n=========================================\n"
            f"Enrichment tests ........................ {tests}\n"
            "Max. number of hits in HG score ......... 3\n"
            f"Scores multiple-tests fix method ........ {fix}\n"
            "Printing results with p-value below ..... 0.0500000\n\n"
            "=> TF #0: E2F_01(human)\n"
            "   TF E2F_01(human) , Target-set 1: HG = 8.02e-012 ; Emp = 0.00e+000 ;\n"
            "=> TF #1: NFKB_Q6(human)\n"
            "   TF NFKB_Q6(human) , Target-set 2: HG = 0.00e+000 ; Emp = 1.20e-003 ;\n"
            "   TF A_VERY_LONG_TF_NAME(mouse) , Target-set 1: HG = 4.00e-002 ; Emp = 6.54e-002 ;\n\nDone.\n")


def bh(p):
    m = len(p)
    s = sorted(p)
    return [min(1.0, min(s[j] * m / (j + 1) for j in range(m) if s[j] >= x)) for x in p]


@pytest.mark.parametrize("log,correction,emp,q", [
    (None, "unknown", False, True),
    (run_log(), "none", True, True),
    (run_log("hg "), "none", False, True),
    (run_log(fix="bonferroni"), "bonferroni", True, False),
])
def test_correction_stated_and_both_p_values(tmp_path, tool, log, correction, emp, q):
    (tmp_path / "r.txt").write_text(RESULT)
    args = [tmp_path / "r.txt", "-o", tmp_path / "o.html"]
    if log is not None:
        (tmp_path / "log.txt").write_text(log)
        args += ["--log", tmp_path / "log.txt"]
    r = tool("tfenrich-report", *args)
    assert r.status == 0, r.err
    html = (tmp_path / "o.html").read_text()
    data = embedded(html, "tfenrich-report-data")
    assert data["correction"] == correction
    first_row = re.search(r"<tr><td class=\"text\">multiple-testing correction</td><td class=\"text\">([^<]*)<", html)
    assert first_row, "the correction is the first line of the run table"
    assert {"unknown": "not known", "none": "none: the p-values are not corrected for the 5",
            "bonferroni": "Bonferroni"}[correction] in first_row.group(1)
    header = re.search(r"<h2>Enriched pairs</h2>\s*<table><tr>(.*?)</tr>", html, re.S).group(1)
    assert ("HG p-value" in header) and ("empirical p-value" in header) == emp and ("HG q (BH)" in header) == q
    enriched = {(e["target_set"], e["tf"]): e for e in data["enriched"]}
    if emp:
        assert enriched[(2, "NFKB_Q6(human)")]["emp_p"] == 1.2e-3
        assert enriched[(1, "A_VERY_LONG_TF_NAME(mouse)")]["emp_p"] == 0.0654
    if q:
        all_p = [8.02e-12, 0.752, 0.31, 0.0, 0.04]
        expected = dict(zip([(1, "E2F_01(human)"), (2, "E2F_01(human)"), (1, "NFKB_Q6(human)"),
                             (2, "NFKB_Q6(human)"), (1, "A_VERY_LONG_TF_NAME(mouse)")], bh(all_p)))
        for key, e in enriched.items():
            assert e["q"] == pytest.approx(expected[key], rel=1e-12)
        assert ("not corrected for the 5 tests" if log else "whether its p-values are corrected for the 5 tests") \
            in data["warnings"][0]
    else:
        assert not data["warnings"]


def test_bad_log(tmp_path, tool):
    (tmp_path / "r.txt").write_text(RESULT)
    (tmp_path / "log.txt").write_text("some other text\n")
    r = tool("tfenrich-report", tmp_path / "r.txt", "--log", tmp_path / "log.txt")
    assert r.status == 1 and "log.txt: not tfenrich's printed output" in r.err and "Traceback" not in r.err
