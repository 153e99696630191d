type Props = { size?: "normal" | "large" };

/** The logo followed by the product name. */
export function BrandMark({ size = "normal" }: Props) {
  const large = size === "large";
  return (
    <div className="flex items-center gap-2 select-none">
      <img
        src="/logo.svg"
        alt=""
        draggable={false}
        width={large ? 44 : 28}
        height={large ? 44 : 28}
      />
      <span className={large ? "text-2xl font-semibold" : "font-semibold"}>Kestrelin</span>
    </div>
  );
}
