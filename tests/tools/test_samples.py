"""Sample-group files: tables with a header, GEO series-matrix characteristics, and the samples a file
misses or names in excess; and vandrel-run taking the groups from the GEO file it clusters."""
import gzip

import numpy as np
import pytest

from reportdata import embedded
from vandreltools.errors import InputError
from vandreltools.samples import NOT_GIVEN_COLOUR, read_sample_groups

RUN = ["s1", "s2", "s3", "s4", "s5"]


@pytest.mark.parametrize("name,text,column,groups", [
    ("g.tsv", "sample\tgroup\ns1\tB\ns2\tT\ns3\tB\ns4\tT\ns5\tB\n", None, ["B", "T", "B", "T", "B"]),
    # comma-separated, quoted, another column chosen, rows in another order
    ("g.csv", 'sample,lineage,"treatment, dose"\ns5,B,"ctl, 0"\ns1,T,"drug, 1"\ns2,B,"ctl, 0"\ns3,T,"drug, 1"\n'
     's4,B,"ctl, 0"\n', "treatment, dose", ["drug, 1", "ctl, 0", "drug, 1", "ctl, 0", "ctl, 0"]),
    # s4 missing and s3 with an empty group are 'not given'; s9 is not a sample of the run
    ("g.tsv", "sample\tgroup\ns1\tB\ns2\tT\ns3\t\ns5\tT\ns9\tB\n", None, ["B", "T", None, None, "T"]),
])
def test_sample_tables(tmp_path, name, text, column, groups):
    (tmp_path / name).write_text(text)
    g = read_sample_groups(str(tmp_path / name), RUN, column)
    assert g.groups == groups
    assert g.levels == list(dict.fromkeys(x for x in groups if x))
    assert g.missing == [s for s, x in zip(RUN, groups) if x is None]
    ordered = g.order()  # by group in level order, not-given last, run order inside a group
    assert [groups[k] for k in ordered] == sorted(groups, key=lambda x: (g.levels.index(x) if x else 99))
    if g.missing:
        assert g.colour(None) == NOT_GIVEN_COLOUR and g.extra == 1
        assert any("2 of the 5 samples have no group" in n for n in g.notes())


@pytest.mark.parametrize("text,column,needle", [
    ("sample\tgroup\nx1\tB\nx2\tT\n", None, "names none of the run's 5 samples (file: 'x1', 'x2'; run: 's1'"),
    ("sample\tgroup\ns1\tB\ns1\tT\n", None, "line 3: the sample is listed again with another group (first at line 2): 's1'"),
    ("sample\tgroup\ns1\tB\ts1\n", None, "line 2: 3 fields where the header has 2"),
    ("sample\tgroup\ns1\tB\n", "dose", "no column 'dose' in the header (columns: group)"),
    ("sample\ns1\n", None, "the header names no group column"),
    ("", None, "is empty"),
    ("sample\tgroup\n" + "".join(f"s{k}\tG{k}\n" for k in range(1, 6)), None, None),
])
def test_bad_sample_tables(tmp_path, text, column, needle):
    (tmp_path / "g.tsv").write_text(text)
    if needle is None:  # five groups for five samples is allowed
        assert len(read_sample_groups(str(tmp_path / "g.tsv"), RUN, column).levels) == 5
        return
    with pytest.raises(InputError) as e:
        read_sample_groups(str(tmp_path / "g.tsv"), RUN, column)
    assert needle in str(e.value)


def series_matrix(samples, lineage, sex, values):
    """A small GEO series-matrix text: characteristics lines as GEO writes them (one line per position,
    so a line can mix keys)."""
    q = lambda items: "\t".join(f'"{x}"' for x in items)  # noqa: E731
    lines = ['!Series_title\t"a test series"', "!Sample_title\t" + q(f"patient {k}" for k in range(len(samples))),
             "!Sample_geo_accession\t" + q(samples),
             "!Sample_characteristics_ch1\t" + q(f"sex: {s}" for s in sex),
             # the second line mixes keys: one sample lacks an age, so its lineage moved up a line
             "!Sample_characteristics_ch1\t" + q(f"age: {30 + k}" if k else f"lineage: {lineage[0]}"
                                                 for k in range(len(samples))),
             "!Sample_characteristics_ch1\t" + q(["" if k == 0 else f"lineage: {lineage[k]}"
                                                  for k in range(len(samples))]),
             "!series_matrix_table_begin", "\t".join(['"ID_REF"'] + [f'"{s}"' for s in samples])]
    for i, row in enumerate(values):
        lines.append(f'"g{i}"\t' + "\t".join(f"{v:.5f}" for v in row))
    lines.append("!series_matrix_table_end")
    return "\n".join(lines) + "\n"


def test_geo_characteristics(tmp_path):
    samples = [f"GSM{100 + k}" for k in range(6)]
    lineage = ["B", "T", "B", "T", "B", "T"]
    sex = ["M", "M", "M", "M", "M", "F"]
    path = tmp_path / "GSE1_series_matrix.txt.gz"
    with gzip.open(path, "wt") as f:
        f.write(series_matrix(samples, lineage, sex, np.zeros((2, 6))))
    # the first key with 2 to 20 groups is 'sex'; 'age' has 5 values over 6 samples, one missing
    g = read_sample_groups(str(path), samples)
    assert g.column == "sex" and g.groups == sex
    g = read_sample_groups(str(path), samples, "lineage")
    assert g.groups == lineage and g.levels == ["B", "T"]
    g = read_sample_groups(str(path), samples, "age")
    assert g.groups[0] is None and g.groups[1:] == ["31", "32", "33", "34", "35"]
    # named by title when the matrix's columns are the titles
    g = read_sample_groups(str(path), [f"patient {k}" for k in range(6)], "lineage")
    assert g.groups == lineage
    with pytest.raises(InputError) as e:
        read_sample_groups(str(path), samples, "tissue")
    assert "no characteristic 'tissue' (characteristics: sex, lineage, age)" in str(e.value)


def test_vandrel_run_groups_from_the_geo_file_it_clusters(tmp_path, tool):
    rng = np.random.default_rng(3)
    samples = [f"GSM{100 + k}" for k in range(16)]
    lineage = ["B", "T"] * 8
    up = np.array([1.0 if x == "T" else -1.0 for x in lineage])
    values = np.vstack([up + 0.3 * rng.normal(size=16) for _ in range(40)] +
                       [-up + 0.3 * rng.normal(size=16) for _ in range(40)] +
                       [rng.normal(size=16) for _ in range(20)])
    path = tmp_path / "GSE2_series_matrix.txt"
    path.write_text(series_matrix(samples, lineage, ["F"] * 16, values))
    r = tool("vandrel-run", path, "-o", tmp_path / "out" / "r", "--samples", path)
    assert r.status == 0, r.err
    data = embedded((tmp_path / "out" / "r.report.html").read_text(), "vandrel-report-data")
    means = dict(zip(data["group_means"]["groups"], zip(*data["group_means"]["means"])))
    assert set(means) == {"B", "T"}  # 'sex' has one value only, so 'lineage' is chosen
    # the two big clusters are up in one lineage and down in the other, as made
    big = [c for c, size in enumerate(data["sizes"]) if size >= 30]
    assert len(big) == 2
    assert sorted(np.sign(means["T"][c]) for c in big) == [-1, 1]
    assert all(means["T"][c] == pytest.approx(-means["B"][c], abs=0.2) for c in big)
    # samples drawn by group: the names on the heatmap are the B samples first, then the T samples
    assert data["heatmap_sample_labels"] == samples[0::2] + samples[1::2]
    # the report alone on the run's files knows the sample names too
    r = tool("vandrel-report", tmp_path / "out" / "r.params.txt", "-o", tmp_path / "again.html", "--samples", path)
    assert r.status == 0, r.err
    again = embedded((tmp_path / "again.html").read_text(), "vandrel-report-data")
    assert again["group_means"] == data["group_means"]
    assert again["heatmap_sample_labels"] == data["heatmap_sample_labels"]
    r = tool("vandrel-run", path, "-o", tmp_path / "out2" / "r", "--samples", path, "--sample-column", "tissue")
    assert r.status == 1 and "no characteristic 'tissue'" in r.err and "Traceback" not in r.err
    assert not (tmp_path / "out2").exists()
