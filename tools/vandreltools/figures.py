"""Matplotlib figures of a run, each rendered to PNG bytes (no display needed)."""
import io

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

DPI = 90


def png(fig):
    buffer = io.BytesIO()
    fig.savefig(buffer, format="png", dpi=DPI, bbox_inches="tight")
    plt.close(fig)
    return buffer.getvalue()


def model_figure(sample, curves, title):
    fig, ax = plt.subplots(figsize=(7, 3.6))
    if len(sample):
        ax.hist(sample, bins=60, density=True, color="#c8d3e0", edgecolor="#9aaabb",
                label=f"similarities ({len(sample)} pairs)")
    if curves is not None:
        x, mates, non, mix = curves
        ax.plot(x, mates, color="#d62728", label="mates (weighted)")
        ax.plot(x, non, color="#1f77b4", label="non-mates (weighted)")
        ax.plot(x, mix, color="black", linestyle="--", label="mixture")
    ax.set_xlabel("similarity")
    ax.set_ylabel("density")
    ax.set_title(title)
    ax.legend(fontsize=8)
    return png(fig)


def sizes_figure(sizes):
    fig, ax = plt.subplots(figsize=(7, 3))
    idx = np.arange(1, len(sizes) + 1)
    ax.bar(idx, sizes, color="#4c72b0")
    ax.set_xlabel("cluster")
    ax.set_ylabel("genes")
    ax.set_title("Cluster sizes")
    if len(sizes) <= 30:
        ax.set_xticks(idx)
    return png(fig)


MAX_PROFILE_LABELS = 40
MAX_HEATMAP_LABELS = 80


def _short(name, width=14):
    name = str(name)
    return name if len(name) <= width else name[:width - 1] + "…"


def sample_labels(names, limit):
    """The positions and (abbreviated) names of the samples named on an axis: every step-th sample,
    so that at most limit are named."""
    step = max(1, -(-len(names) // limit))
    ticks = np.arange(0, len(names), step)
    return ticks, [_short(names[k]) for k in ticks], step


def _sample_ticks(ax, names, colours, limit, fontsize):
    """Sample names on the x axis, thinned out to at most limit labels, coloured by group."""
    ticks, labels, step = sample_labels(names, limit)
    ax.set_xticks(ticks)
    ax.set_xticklabels(labels, rotation=90, fontsize=fontsize)
    if colours is not None:
        for label, k in zip(ax.get_xticklabels(), ticks):
            label.set_color(colours[k])
    return step


def _group_strip(ax, colours):
    ax.imshow([[matplotlib.colors.to_rgb(c) for c in colours]], aspect="auto", interpolation="nearest")
    ax.set_xticks([])
    ax.set_yticks([])
    for side in ax.spines.values():
        side.set_visible(False)


def profile_figure(mean, sd, samples, title, ylabel, colours=None, group_means=None):
    """The mean profile with a +-1 SD band over the samples (in the order given).

    colours: a colour per sample (its group) for the tick labels and a strip under the plot;
    group_means: (group, colour, mean, sd) per group: the mean of the profile over the group's samples,
    drawn in a panel on the right."""
    fig = plt.figure(figsize=(5.4 if group_means else 4.4, 2.9))
    grid = fig.add_gridspec(2 if colours is not None else 1, 2 if group_means else 1,
                            height_ratios=[14, 1] if colours is not None else [1],
                            width_ratios=[4, 1] if group_means else [1], hspace=0.05, wspace=0.08)
    ax = fig.add_subplot(grid[0, 0])
    x = np.arange(len(mean))
    ax.fill_between(x, mean - sd, mean + sd, color="#9ecae1", label="±1 SD")
    ax.plot(x, mean, color="#08519c", linewidth=1.3, label="mean")
    ax.axhline(0, color="#888888", linewidth=0.5)
    ax.set_xlim(-0.5, len(mean) - 0.5)
    ax.set_title(title, fontsize=9)
    ax.set_ylabel(ylabel, fontsize=8)
    ax.tick_params(labelsize=7)
    names_axis = ax
    if colours is not None:
        ax.set_xticks([])
        names_axis = fig.add_subplot(grid[1, 0])
        _group_strip(names_axis, colours)
    _sample_ticks(names_axis, samples, colours, MAX_PROFILE_LABELS, 5 if len(samples) > 20 else 6)
    if group_means:
        side = fig.add_subplot(grid[0, 1], sharey=ax)
        for k, (group, colour, m, s) in enumerate(group_means):
            side.errorbar([k], [m], yerr=[s], fmt="o", color=colour, markersize=5, capsize=2)
        side.axhline(0, color="#888888", linewidth=0.5)
        side.set_xticks(range(len(group_means)))
        side.set_xticklabels([_short(g[0], 10) for g in group_means], rotation=90, fontsize=6)
        for label, g in zip(side.get_xticklabels(), group_means):
            label.set_color(g[1])
        side.set_xlim(-0.6, len(group_means) - 0.4)
        side.tick_params(labelleft=False, labelsize=7)
        side.set_title("per group", fontsize=7)
    return png(fig)


def heatmap_figure(rows, labels, samples, title, label, colours=None):
    """Standardized profiles, one row per gene ordered by cluster (labels: the cluster of each row),
    a band per cluster with its number on the left, sample names (and group colours) along the top."""
    n, width = rows.shape
    height = float(np.clip(3.0 + n / 100.0, 4.5, 19.0))
    fig = plt.figure(figsize=(float(np.clip(5.0 + 0.07 * width, 7.0, 15.0)), height))
    top = 0.25 if colours is not None else 0.0
    grid = fig.add_gridspec(2, 3, height_ratios=[max(top, 0.001), height], width_ratios=[0.35, 12, 0.3],
                            hspace=0.01, wspace=0.02)
    ax = fig.add_subplot(grid[1, 1])
    limit = np.nanpercentile(np.abs(rows), 98) if rows.size else 1.0
    image = ax.imshow(rows, aspect="auto", interpolation="nearest", cmap="RdBu_r", vmin=-limit, vmax=limit)
    boundaries = np.flatnonzero(np.diff(labels)) + 1
    for b in boundaries:
        ax.axhline(b - 0.5, color="black", linewidth=0.5)
    ax.set_yticks([])
    ax.set_xticks([])
    names_axis = ax
    if colours is not None:
        names_axis = fig.add_subplot(grid[0, 1], sharex=ax)
        _group_strip(names_axis, colours)
    names_axis.xaxis.tick_top()
    names_axis.xaxis.set_label_position("top")
    step = _sample_ticks(names_axis, samples, colours, MAX_HEATMAP_LABELS, 6)
    names_axis.set_title(title + ("" if step == 1 else f"\n(one sample name in {step} shown)"), fontsize=9)
    if names_axis is not ax:
        ax.tick_params(axis="x", which="both", bottom=False, labelbottom=False, top=False, labeltop=False)
    band = fig.add_subplot(grid[1, 0], sharey=ax)
    starts = np.concatenate([[0], boundaries])
    ends = np.concatenate([boundaries, [n]])
    band.imshow((np.searchsorted(boundaries, np.arange(n), side="right") % 2)[:, None], aspect="auto",
                interpolation="nearest", cmap=matplotlib.colors.ListedColormap(["#bdbdbd", "#636363"]))
    min_rows = n * 0.012  # bands thinner than this carry no number
    for s, e in zip(starts, ends):
        if e - s >= min_rows:
            band.text(-0.9, (s + e - 1) / 2, str(labels[s]), ha="right", va="center", fontsize=7)
    band.set_xticks([])
    band.set_yticks([])
    band.set_ylabel("cluster", fontsize=8, labelpad=14)
    fig.colorbar(image, cax=fig.add_subplot(grid[1, 2]), label=label)
    return png(fig)


def tf_heatmap_figure(matrix, tfs, sets, title, vmax):
    height = max(3.0, 0.22 * len(tfs) + 1.5)
    fig, ax = plt.subplots(figsize=(min(12, 2.5 + 0.5 * len(sets)), height))
    image = ax.imshow(matrix, aspect="auto", interpolation="nearest", cmap="magma_r", vmin=0, vmax=vmax)
    ax.set_yticks(np.arange(len(tfs)))
    ax.set_yticklabels(tfs, fontsize=7)
    ax.set_xticks(np.arange(len(sets)))
    ax.set_xticklabels(sets, fontsize=8)
    ax.set_xlabel("target-set")
    ax.set_title(title, fontsize=9)
    fig.colorbar(image, ax=ax, label="−log10 p-value")
    return png(fig)
