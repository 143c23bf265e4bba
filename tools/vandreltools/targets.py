"""Clusters as tfenrich target-sets: cluster c (c >= 1, at least a minimum size) becomes set c; the
genes are named as the promoters of the fingerprints file, through an optional id map."""
from .errors import InputError
from .textfile import numbered_lines, open_text

DEFAULT_MIN_SIZE = 5


def read_clusters(path):
    """(id, cluster) pairs of a clusters.tsv (header 'id<TAB>cluster...') or a .res.sol file."""
    pairs = []
    with open_text(path) as stream:
        for number, text in numbered_lines(path, stream):
            fields = text.rstrip("\r\n").split("\t")
            if number == 1 and len(fields) >= 2 and fields[0] == "id" and fields[1] == "cluster":
                continue
            if not text.strip():
                continue
            if len(fields) < 2 or not fields[0]:
                raise InputError(path, number, "expected 'id<TAB>cluster'", text.rstrip("\r\n")[:60])
            try:
                cluster = int(fields[1])
            except ValueError:
                raise InputError(path, number, "the cluster is not a whole number", fields[1]) from None
            if cluster < 0:
                raise InputError(path, number, "the cluster is negative", fields[1])
            pairs.append((fields[0], cluster))
    if not pairs:
        raise InputError(path, 0, "lists no gene")
    return pairs


def read_id_map(path):
    """Matrix id -> promoter names, from lines 'matrix_id promoter_name' (tab or blanks; '#' comments).
    An id may name several promoters (one per line)."""
    mapping = {}
    with open_text(path) as stream:
        for number, text in numbered_lines(path, stream):
            line = text.strip()
            if not line or line.startswith("#"):
                continue
            words = line.split()
            if len(words) != 2:
                raise InputError(path, number, "expected two words: the matrix id and the promoter name", line[:60])
            names = mapping.setdefault(words[0], [])
            if words[1] not in names:
                names.append(words[1])
    if not mapping:
        raise InputError(path, 0, "maps no id")
    return mapping


def promoter_names(ids, id_map=None):
    """Per matrix id, the promoter names it stands for (itself without a map; none when unmapped)."""
    if id_map is None:
        return [[i] for i in ids]
    return [id_map.get(i, []) for i in ids]


def target_sets(pairs, min_size=DEFAULT_MIN_SIZE, id_map=None):
    """[(set id, [promoter names])] for the clusters of at least min_size genes (singletons, cluster 0,
    never form a set); a promoter is listed once per set."""
    members = {}
    for gene, cluster in pairs:
        if cluster > 0:
            members.setdefault(cluster, []).append(gene)
    sets = []
    for cluster in sorted(members):
        genes = members[cluster]
        if len(genes) < min_size:
            continue
        names = []
        for per_gene in promoter_names(genes, id_map):
            names += [n for n in per_gene if n not in names]
        if names:
            sets.append((cluster, names))
    return sets


def targets_text(sets):
    return "".join(f"{name}\t{set_id}\n" for set_id, names in sets for name in names)
